#include "app/services/download_xml.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/core/pastas.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/tarefa.h"
#include "app/services/zip_writer.h"
#include "base/exceptions.h"
#include "base/format.h"
#include "base/object_list.h"
#include "base/scope_exit.h"
#include "base/system.h"
#include "base/text.h"

namespace app {
namespace {

// A folder or file name from the database. A character that cannot stand in a
// name on Linux or Windows is written as %XX (and so is "%" itself), not dropped,
// so two series that differ only there never share a folder; a final dot or blank,
// which Windows drops, is written so too, and with it a name of dots alone, so no
// entry names a folder above the archive's own. The archive says its names are
// UTF-8, and readers that check refuse the whole archive over one name that is
// not: a byte outside a valid sequence (a raw Latin-1 byte, a lone surrogate of a
// UTF-16 column) is written as %XX as well.
std::string NomeSeguro(std::string_view nome) {
  static constexpr std::string_view kProibidos = "/\\:*?\"<>|%";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(nome.size());
  const auto escapar = [&](unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  for (std::size_t i = 0; i < nome.size();) {
    const auto c = static_cast<unsigned char>(nome[i]);
    if (c >= 0x80) {
      const std::size_t tamanho = base::Utf8SequenceLength(nome, i);
      if (tamanho == 0) {
        escapar(c);
        ++i;
      } else {
        out.append(nome, i, tamanho);
        i += tamanho;
      }
      continue;
    }
    const bool final = i + 1 == nome.size() && (c == '.' || c == ' ');
    if (c < 0x20 || c == 0x7F || kProibidos.find(static_cast<char>(c)) != std::string_view::npos || final)
      escapar(c);
    else
      out += static_cast<char>(c);
    ++i;
  }
  return out;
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
        if (nota.Situacao == TNFCeSituacaoNotaEletronica::snAutorizada)
          total += base::Currency::FromDouble(nota.ValorTotal);
    return total;
  }

  std::int32_t QuantidadeAutorizadas() override {
    std::int32_t count = 0;
    if (FNotas)
      for (const auto& nota : *FNotas)
        if (nota.Situacao == TNFCeSituacaoNotaEletronica::snAutorizada) ++count;
    return count;
  }

  void Executar() override {
    // What the run freed goes back to the system once the run's own memory is gone,
    // whichever way it ends: the program keeps only the note list of the summary, not
    // the peak of the reading and compressing (nor of a driver that held the result).
    const base::ScopeExit devolver([] { base::ReturnFreeMemory(); });
    AcertarPastasDoPrograma();
    FNotas.reset();
    auto dao = FDAO->IdEmpresa(FIdEmpresa).NotaEletronica();
    Log("Carregando notas do per\xEF\xBF\xBDodo");
    FNotas = dao->ListarPorPeriodoCompacto(FDataInicio, FDataFim);
    FComponents->Log()->Log("%d notas encontradas.", {FNotas->Count()});

    // Each entry is compressed while the next XML is read and written to a
    // temporary file beside the target, which takes the target's name once complete:
    // memory does not grow with the period, and a failed export leaves the earlier
    // file, or none, never half of one.
    ZipFileWriter zip(FFileName);
    zip.OnParecer([this](const std::string& mensagem) { Log(mensagem); });
    std::unordered_set<std::string> nomes;
    // The XML of the whole period comes from one statement, a row a note in the
    // notes' order. Notes of one number in several series may come in another order
    // than the list's: a row that comes before its note waits here for it.
    std::unordered_multimap<std::string, std::optional<std::string>> lidas;
    int posicao = 0;
    const auto exportar = [&](bool ate_o_fim) {
      while (posicao < FNotas->Count()) {
        const auto& nota = FNotas->Items(posicao);
        const auto lida = lidas.find(std::string(nota.ChaveEletronica));
        if (lida == lidas.end() && !ate_o_fim) return;
        std::optional<std::string> xml;
        if (lida != lidas.end()) {
          xml = std::move(lida->second);
          lidas.erase(lida);
        }
        FComponents->Log()->Log("Baixando XML nota %d de %d.", {++posicao, FNotas->Count()});
        std::string nome = NomeEntradaZip(nota.Serie, nota.ChaveEletronica);
        // A key that two rows hold (a contingency note authorised under a key another
        // row had) is one XML: it goes in once.
        if (nomes.count(nome)) continue;
        if (!xml) {
          FComponents->Log()->Log("Xml %s n\xEF\xBF\xBDo encontrado", {nota.ChaveEletronica});
          continue;
        }
        if (const std::string recusa = ZipFileWriter::NomeRecusado(nome); !recusa.empty())
          throw base::Exception(base::Format(
              "Erro ao gerar o arquivo zip: %s para a nota %.0f, chave %s. Corrija a série ou a chave da nota na "
              "base de dados.",
              {recusa, nota.NumeroNota, base::Utf8Copy(nota.ChaveEletronica, 1, 60)}));
        nomes.insert(nome);
        zip.Add(std::move(nome), std::move(*xml), DaNota(nota));
      }
    };
    dao->XmlsPorPeriodo(FDataInicio, FDataFim, [&](const std::string& chave, std::optional<std::string> xml) {
      lidas.emplace(chave, std::move(xml));
      exportar(false);
    });
    exportar(true);
    FComponents->Log()->Log("Salvando arquivo em %s", {FFileName});
    zip.Commit();
  }

 private:
  void Log(const std::string& text) { FComponents->Log()->Log(text); }

  // An entry bears the row's key: a stored note that is another's (its key, a
  // protocol of another key in it, another note hidden in a comment) would stand in
  // the archive for this one, which the archive would then lack. It stays out, and
  // the log names both keys. A text that holds no note at all names none, and one
  // that cannot be read names none either: both go in as they are stored, the latter
  // logged. The check reads the whole note, so it runs beside the compression, on the
  // zip's workers.
  static ZipFileWriter::Admissao DaNota(const TOstrelNotaPeriodo& nota) {
    return [numero = nota.NumeroNota, chave = std::string(nota.ChaveEletronica),
            contingencia = std::string(nota.ChaveContingencia)](const std::string& xml) -> ZipFileWriter::Parecer {
      using TLeitura = pcnProcNFe::TNotaDoDocumento::TLeitura;
      const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(xml);
      if (lida.Leitura == TLeitura::SemNota || lida.DaNota(chave, contingencia)) return {};
      if (lida.Leitura == TLeitura::Ilegivel)
        return {base::Format("O XML guardado da nota %.0f (chave %s) não pôde ser lido: %s. Incluído no arquivo como "
                             "está guardado.",
                             {numero, chave, lida.Motivo}),
                true};
      return {base::Format("O XML guardado da nota %.0f não é o desta nota: %s. XML não incluído no arquivo.",
                           {numero, ChavesDivergentes(lida, chave)}),
              false};
    };
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  // Kept after the run: the window reads the authorised total and count from it.
  std::unique_ptr<TOstrelListaNotasPeriodo> FNotas;
  std::string FIdEmpresa;
  base::TDateTime FDataInicio = 0;
  base::TDateTime FDataFim = 0;
  std::string FFileName;
};

}  // namespace

std::string NomeEntradaZip(std::string_view serie, std::string_view chave) {
  std::string pasta = NomeSeguro(base::Trim(serie));
  if (pasta.empty()) pasta = "SemSerie";
  return pasta + "/" + NomeSeguro(chave) + ".xml";
}

std::shared_ptr<IOstrelServiceDownloadXml> NewOstrelServiceDownloadXml() {
  return std::make_shared<TOstrelServiceDownloadXml>();
}

}  // namespace app
