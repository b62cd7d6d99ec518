#pragma once
// Validation of NF-e documents against the official schemas in the repository, with
// libxml2's schema validator: for the tests and the nfe_xml utility.
#include <libxml/tree.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nfce_teste {

// The folder of the schemas: NFCE_SCHEMA_DIR from the environment when set, else the
// repository's copy the build was configured with.
std::filesystem::path PastaEsquemas();

// The schema file for the document's root element and its versao (nfe_v4.00.xsd for
// NFe, procNFe_v4.00.xsd for nfeProc and procNFe, the event and request schemas for
// theirs); empty when the root is not one of them.
std::string EsquemaDoDocumento(std::string_view xml);

// The validation messages of the document against the schema file (in PastaEsquemas);
// empty when it is valid. A document that does not parse gives the parser's message.
std::vector<std::string> ValidarEsquema(std::string_view xml, const std::string& esquema);
// The same for a tree in memory, as it stands (no serialising and parsing again).
std::vector<std::string> ValidarEsquema(xmlDocPtr doc, const std::string& esquema);

}  // namespace nfce_teste
