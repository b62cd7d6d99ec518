#include "app/services/download_xml.h"

#include "app/services/zip_writer.h"
#include "base/files.h"
#include "base/object_list.h"
#include "base/text.h"

namespace app {
namespace {

bool PodeSairDaPasta(const std::string& nome) {
  return nome.find('/') != std::string::npos || nome.find('\\') != std::string::npos ||
         nome.find("..") != std::string::npos || nome == ".";
}

std::string NomeSeguro(const std::string& nome) {
  return PodeSairDaPasta(nome) ? base::SanitizeFileNamePart(nome) : nome;
}

class TOstrelServiceDownloadXml final : public IOstrelServiceDownloadXml {
 public:
  IOstrelServiceDownloadXml& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  IOstrelServiceDownloadXml& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }
  IOstrelServiceDownloadXml& IdEmpresa(const std::string& value) override {
    FIdEmpresa = value;
    return *this;
  }
  IOstrelServiceDownloadXml& FileName(const std::string& value) override {
    FFileName = value;
    return *this;
  }
  IOstrelServiceDownloadXml& DataInicio(base::TDateTime value) override {
    FDataInicio = value;
    return *this;
  }
  IOstrelServiceDownloadXml& DataFim(base::TDateTime value) override {
    FDataFim = value;
    return *this;
  }

  std::int32_t QuantidadePendentesContingencia() override {
    std::int32_t total = 0;
    for (auto ambiente : {TNFCeAmbiente::taHomologacao, TNFCeAmbiente::taProducao})
      total += FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->ListarPendentesContingencia(ambiente, FDataInicio,
                                                                                        FDataFim)->Count();
    return total;
  }

  std::int32_t QuantidadeMensagensMortas() override {
    auto dao = FDAO->IdEmpresa(FIdEmpresa).MensagemMorta();
    const std::int32_t locais = dao->Tipo(TOstrelTipoMensagem::tmLocal).Quantidade();
    return locais + dao->Tipo(TOstrelTipoMensagem::tmCloud).Quantidade();
  }

  base::Currency ValorTotalAutorizadas() override {
    base::Currency total;
    if (FNotas)
      for (const auto& nota : *FNotas)
        if (nota->Situacao == TNFCeSituacaoNotaEletronica::snAutorizada)
          total += base::Currency::FromDouble(nota->ValorTotal);
    return total;
  }

  std::int32_t QuantidadeAutorizadas() override {
    std::int32_t count = 0;
    if (FNotas)
      for (const auto& nota : *FNotas)
        if (nota->Situacao == TNFCeSituacaoNotaEletronica::snAutorizada) ++count;
    return count;
  }

  void Executar() override {
    FNotas.reset();
    auto dao = FDAO->IdEmpresa(FIdEmpresa).NotaEletronica();
    Log("Carregando notas do per\xEF\xBF\xBDodo");
    FNotas = dao->ListarPorPeriodo(FDataInicio, FDataFim);
    FComponents->Log()->Log("%d notas encontradas.", {FNotas->Count()});

    // The archive is built in memory and reaches the disk in one atomic step, so a
    // failed export leaves the earlier file, or none, never half of one.
    ZipMemoryWriter zip;
    int posicao = 0;
    for (const auto& nota : *FNotas) {
      FComponents->Log()->Log("Baixando XML nota %d de %d.", {++posicao, FNotas->Count()});
      auto xml = dao->XmlStreamPorChave(nota->ChaveEletronica);
      if (!xml) {
        FComponents->Log()->Log("Xml %s n\xEF\xBF\xBDo encontrado", {nota->ChaveEletronica});
        continue;
      }
      zip.Add(NomeEntradaZip(nota->Serie, nota->ChaveEletronica), *xml);
    }
    FComponents->Log()->Log("Salvando arquivo em %s", {FFileName});
    base::WriteFileAtomic(FFileName, zip.Finish());
  }

 private:
  void Log(const std::string& text) { FComponents->Log()->Log(text); }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::unique_ptr<TOstrelListaNotas> FNotas;
  std::string FIdEmpresa;
  base::TDateTime FDataInicio = 0;
  base::TDateTime FDataFim = 0;
  std::string FFileName;
};

}  // namespace

std::string NomeEntradaZip(const std::string& serie, const std::string& chave) {
  std::string pasta = NomeSeguro(base::Trim(serie));
  if (pasta.empty()) pasta = "SemSerie";
  return pasta + "/" + NomeSeguro(chave) + ".xml";
}

std::shared_ptr<IOstrelServiceDownloadXml> NewOstrelServiceDownloadXml() {
  return std::make_shared<TOstrelServiceDownloadXml>();
}

}  // namespace app
