#pragma once
// Document validators: each returns an empty text for a valid document and the
// reason otherwise. Formatting characters (dots, slashes, hyphens, blanks) are
// ignored; an empty value is not valid.
#include <string>
#include <string_view>

namespace DUDeValidador {

std::string ValidarCPF(std::string_view cpf);
// Digits or the alphanumeric form (twelve letters or digits, then two check digits;
// each character counts its code minus 48).
std::string ValidarCNPJ(std::string_view cnpj);
// "ISENTO", or 2 to 14 digits for a known state. The per-state check-digit rules
// are not applied.
std::string ValidarInscricaoEstadual(std::string_view ie, std::string_view uf);
// GTIN-8, 12, 13 or 14 with its check digit.
std::string ValidarGTIN(std::string_view gtin);
// A valid GTIN whose GS1 prefix is not one reserved for restricted circulation,
// coupons or refunds, nor an unassigned one.
std::string ValidarPrefixoGTIN(std::string_view gtin);

}  // namespace DUDeValidador
