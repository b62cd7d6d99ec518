#pragma once
// The document validators the writers consult for CNPJ and CPF numbers.
#include <string_view>

namespace DUDeXmlBase {

bool CNPJValido(std::string_view cnpj);
bool CPFValido(std::string_view cpf);

}  // namespace DUDeXmlBase
