#include "utils/JsonParse.h"

nlohmann::json parseJson(const std::string& text) {
  // The library's own parser and document builder, without nlohmann::json::parse's choice between
  // two builders or nlohmann::json::sax_parse's readers of the binary formats.
  nlohmann::json value;
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, true);
  nlohmann::detail::parser<nlohmann::json, decltype(nlohmann::detail::input_adapter(text))>(
      nlohmann::detail::input_adapter(text))
      .sax_parse(&builder, true);
  return value;
}
