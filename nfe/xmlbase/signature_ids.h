#pragma once
// Algorithm identifiers of the enveloped XML-DSig signature that NF-e documents carry.
#include <string_view>

namespace xmldsig {

inline constexpr std::string_view kNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view kRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr std::string_view kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr std::string_view kSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";

}  // namespace xmldsig
