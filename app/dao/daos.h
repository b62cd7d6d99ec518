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

// A stored XML document's bytes as UTF-8 text under a declaration that says so, read
// as base::XmlBytesToUtf8 reads them: by their byte-order mark, else as UTF-8 when
// they are UTF-8 throughout (text that came through a database as UTF-8 keeps its
// characters whatever its declaration says), else as the encoding an older emitter
// declared (ISO-8859-1, ISO-8859-15, Windows-1252), else as UTF-8 with Windows-1252
// for the bytes that are not. Transcoding leaves a signed document's canonical form,
// and so its digest, as it was; a declaration left naming the old encoding would make
// any parser read the UTF-8 bytes as that encoding instead. Raises
// base::EXmlEncodingError when the characters cannot be read.
std::string XmlUtf8(std::string_view bytes);

}  // namespace app
