#pragma once
// Where the JSON library's own parse stops on text that is not JSON, counted as it
// counts the bytes (from 1, the end of the text one byte more): the parse of the
// program's files and answers must stop at the same byte.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"

class TParadaJson : public nlohmann::json_sax<base::Json> {
 public:
  // 0 when the text is JSON.
  static std::size_t De(std::string_view text) {
    TParadaJson parada;
    base::Json::sax_parse(text, &parada);
    return parada.byte_;
  }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    byte_ = position;
    return false;
  }

 private:
  std::size_t byte_ = 0;
};
