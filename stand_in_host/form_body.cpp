#include "stand_in_host/form_body.h"

namespace host {

std::string form_escaped(std::string_view cipher_text) {
  std::string escaped;
  for (char c : cipher_text) {
    switch (c) {
      case '+':
        escaped += "%2B";
        break;
      case '/':
        escaped += "%2F";
        break;
      case '=':
        escaped += "%3D";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string form_body(std::string_view cipher_text) { return "json=" + form_escaped(cipher_text); }

}  // namespace host
