// Runs stores the way the plugin does, from wherever this program is installed, and prints what
// they did: the fault tests copy it into <installation>/bin. Log lines are "<level>|<message>".
//   storage_probe save <n>               one store; prints its file and restored hits, sets them
//                                        to n
//   storage_probe two-stores <moved>     a store, the installation moved to <moved>, a second store
//   storage_probe retry <installation>   a store with the installation gone, then after re-making
//                                        it
//   storage_probe saves <count>          count stores one after another, each saving the record
//                                        numbered <pid> * 1000000 + i; prints only what they log
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "store/storage.h"
#include "tests/store/numbered_record.h"

namespace {

void print_store(const storage& store) {
  std::cout << "file|" << store.file.string() << "\n"
            << "hits|" << store.record.cache_hits.load() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_pattern("%l|%v");
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const std::filesystem::path argument = argv[2];
  try {
    if (mode == "save") {
      storage store;
      print_store(store);
      store.record.cache_hits = std::stoll(argument.string());
    } else if (mode == "two-stores") {
      storage first;
      print_store(first);
      std::filesystem::rename(first.file.parent_path().parent_path().parent_path(), argument);
      storage second;
      print_store(second);
    } else if (mode == "retry") {
      std::filesystem::remove_all(argument);
      try {
        storage store;
        std::cout << "constructed" << std::endl;
      } catch (const std::exception& e) {
        std::cout << "exception|" << e.what() << std::endl;
      }
      std::filesystem::create_directories(argument / "bin");
      storage store;
      print_store(store);
    } else if (mode == "saves") {
      const auto count = std::stoll(argument.string());
      for (std::int64_t i = 0; i < count; ++i) {
        storage store;
        metrics::testing::fill_numbered(store.record, std::int64_t{::getpid()} * 1000000 + i);
      }
    } else {
      return 2;
    }
  } catch (const std::exception& e) {
    std::cout << "exception|" << e.what() << std::endl;
    return 1;
  }
  return 0;
}
