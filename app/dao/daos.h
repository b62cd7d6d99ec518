#pragma once
// The factory functions of the data-access objects (each makes a new object on the
// given components hub).
#include <memory>
#include <string>
#include <string_view>

#include "app/core/components.h"
#include "app/dao/interfaces.h"

namespace app {

std::shared_ptr<IOstrelDAOEmpresa> NewOstrelDAOEmpresa(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAONotaEletronica> NewOstrelDAONotaEletronica(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAONotaEletronicaContent> NewOstrelDAONotaEletronicaContent(
    std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOMensagemMorta> NewOstrelDAOMensagemMorta(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOSerieNumeracaoStatus> NewOstrelDAOSerieNumeracaoStatus(
    std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOERP> NewOstrelDAOERP(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOMensagemCloud> NewOstrelDAOMensagemCloud(std::shared_ptr<IOstrelComponents> components);
std::shared_ptr<IOstrelDAOFactory> NewOstrelDAOFactory(std::shared_ptr<IOstrelComponents> components);

// The id of the note row that IOstrelDAONotaEletronica::Inserir writes for the
// company (in any form), environment and access key: a GUID made from the three, in
// the upper-case braced form. The emitter gives its rows random ids, so a row with
// this id is one this program inserted.
std::string IdNotaInserida(const std::string& id_empresa, TNFCeAmbiente ambiente, const std::string& chave);

// Whether the XML declares an encoding other than UTF-8, or starts with a UTF-16
// byte-order mark.
bool DeclaraOutraCodificacao(std::string_view xml);

// A stored XML document's bytes as UTF-8 text under a declaration that says so: a
// UTF-8 or UTF-16 byte-order mark decides the encoding; without one the bytes are
// UTF-8, and those that are not are the single-byte encoding an older emitter
// declared (ISO-8859-1 or Windows-1252, read as Windows-1252). Text that came
// through a database as UTF-8 keeps its characters whatever its declaration says.
// Transcoding leaves a signed document's canonical form, and so its digest, as it
// was; a declaration left naming the old encoding would make any parser read the
// UTF-8 bytes as that encoding instead.
std::string XmlUtf8(std::string_view bytes);

}  // namespace app
