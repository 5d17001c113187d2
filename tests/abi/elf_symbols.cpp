#include "elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace contract {
namespace {

template <typename T>
T read_at(const std::vector<char>& image, std::size_t offset) {
  if (offset + sizeof(T) > image.size()) throw std::runtime_error("truncated ELF file");
  T value;
  std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

struct elf_image {
  std::vector<char> bytes;
  Elf64_Ehdr header;
};

elf_image read_image(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  elf_image image{
      std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
      {}};
  image.header = read_at<Elf64_Ehdr>(image.bytes, 0);
  if (std::memcmp(image.header.e_ident, ELFMAG, SELFMAG) != 0 ||
      image.header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error("not a 64-bit ELF file");
  }
  return image;
}

Elf64_Shdr section_at(const elf_image& image, std::size_t index) {
  return read_at<Elf64_Shdr>(image.bytes, image.header.e_shoff + index * image.header.e_shentsize);
}

// Global and weak symbols of the dynamic symbol table, defined ones or undefined ones.
std::set<std::string> dynamic_symbols(const std::filesystem::path& file, bool defined) {
  const auto image = read_image(file);
  std::set<std::string> names;
  for (std::size_t i = 0; i < image.header.e_shnum; ++i) {
    const auto section = section_at(image, i);
    if (section.sh_type != SHT_DYNSYM) continue;
    const auto strings = section_at(image, section.sh_link);
    // Entry 0 is the reserved null symbol.
    for (std::size_t k = 1; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
      const auto symbol =
          read_at<Elf64_Sym>(image.bytes, section.sh_offset + k * sizeof(Elf64_Sym));
      const auto binding = ELF64_ST_BIND(symbol.st_info);
      if ((symbol.st_shndx != SHN_UNDEF) != defined || binding == STB_LOCAL) continue;
      const std::size_t name_at = strings.sh_offset + symbol.st_name;
      if (name_at >= image.bytes.size()) throw std::runtime_error("symbol name outside the file");
      names.insert(
          std::string(image.bytes.data() + name_at,
                      strnlen(image.bytes.data() + name_at, image.bytes.size() - name_at)));
    }
  }
  return names;
}

}  // namespace

std::set<std::string> defined_dynamic_symbols(const std::filesystem::path& file) {
  return dynamic_symbols(file, true);
}

std::set<std::string> imported_dynamic_symbols(const std::filesystem::path& file) {
  return dynamic_symbols(file, false);
}

bool has_segment(const std::filesystem::path& file, std::uint32_t type) {
  const auto image = read_image(file);
  for (std::size_t i = 0; i < image.header.e_phnum; ++i) {
    const auto segment =
        read_at<Elf64_Phdr>(image.bytes, image.header.e_phoff + i * image.header.e_phentsize);
    if (segment.p_type == type) return true;
  }
  return false;
}

std::optional<std::uint64_t> dynamic_entry(const std::filesystem::path& file, std::int64_t tag) {
  const auto image = read_image(file);
  for (std::size_t i = 0; i < image.header.e_shnum; ++i) {
    const auto section = section_at(image, i);
    if (section.sh_type != SHT_DYNAMIC) continue;
    for (std::size_t k = 0; k < section.sh_size / sizeof(Elf64_Dyn); ++k) {
      const auto entry = read_at<Elf64_Dyn>(image.bytes, section.sh_offset + k * sizeof(Elf64_Dyn));
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == tag) return entry.d_un.d_val;
    }
  }
  return std::nullopt;
}

}  // namespace contract
