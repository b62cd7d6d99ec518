#pragma once
// Routines the string generator and reader share.
#include <cstddef>
#include <string>
#include <string_view>

namespace pcnAuxiliar {

// The generator's text filter: accents removed when asked, then the text escaped for
// XML (& < > " '), blanks collapsed and line breaks replaced when asked, trimmed.
std::string FiltrarTextoXML(bool retirar_espacos, std::string_view texto, bool retirar_acentos = true,
                            bool substituir_quebras = true, std::string_view quebra_de_linha = "");

// True when the document validator accepts the number.
bool ConferirCNPJ(std::string_view cnpj);
bool ConferirCPF(std::string_view cpf);

// Not empty and only the digits 0-9.
bool TextoNumerico(std::string_view texto);

// 1-based position of sub in texto from the 1-based position inicio on; 0 when absent.
std::size_t PosicaoAPartirDe(std::string_view sub, std::string_view texto, std::size_t inicio);

}  // namespace pcnAuxiliar
