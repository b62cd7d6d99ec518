/*
 * Queries SEFAZ's DF-e distribution for one company, either by a reference key or for one page
 * from a starting NSU. Callers set the components, DAO, company and environment through the
 * chained setters before calling Executar. Executar loads the company, prepares the emitter and
 * calls PorChave when a reference key is given, otherwise PorNSU. Both paths log each document
 * through ListarDocumento, and may record the NSU reached with GravarNSU, keyed by company and
 * environment. NSUSalvo reads that stored value back.
 */
#include "app/services/consulta_distribuicao_dfe.h"

#include "app/core/certificado.h"
#include "app/core/nsu_store.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "app/services/tarefa.h"
#include "base/exceptions.h"
#include "base/text.h"
#include "dfe/messages/distribuicao.h"
#include "nfe/conversao/conversao_dfe.h"

namespace app {
namespace {

// An NSU the next lookup can start from: digits, at least one.
bool NSUValido(const std::string& nsu) { return base::IsAllDigits(nsu); }

class TOstrelServiceConsultaDistribuicaoDFe final : public IOstrelServiceConsultaDistribuicaoDFe {
 public:
  IOstrelServiceConsultaDistribuicaoDFe& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  IOstrelServiceConsultaDistribuicaoDFe& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }
  IOstrelServiceConsultaDistribuicaoDFe& IdEmpresa(const std::string& value) override {
    FIdEmpresa = value;
    return *this;
  }
  IOstrelServiceConsultaDistribuicaoDFe& Ambiente(TNFCeAmbiente value) override {
    FAmbiente = value;
    return *this;
  }
  IOstrelServiceConsultaDistribuicaoDFe& Serie(int value) override {
    FSerie = value;
    return *this;
  }
  IOstrelServiceConsultaDistribuicaoDFe& NumeroNota(int value) override {
    FNumeroNota = value;
    return *this;
  }
  IOstrelServiceConsultaDistribuicaoDFe& NSUInicial(const std::string& value) override {
    FNSUInicial = value;
    return *this;
  }
  IOstrelServiceConsultaDistribuicaoDFe& ChaveReferencia(const std::string& value) override {
    FChaveReferencia = value;
    return *this;
  }
  std::string UltimoNSU() override { return FUltimoNSU; }
  // Reads the store rather than FUltimoNSU, so it gives the saved value even before Executar has
  // run.
  std::string NSUSalvo() override { return LerNSU(FIdEmpresa, FAmbiente); }

  void Executar() override {
    TTarefaEmExecucao tarefa(FComponents);
    const auto empresa = FDAO->IdEmpresa(FIdEmpresa).Empresa()->BuscarPorId(FIdEmpresa);
    // A company missing from the local database ends the run here, before any emitter is prepared.
    if (!empresa) throw base::Exception(kMensagemEmpresaNaoEncontrada);
    Log().Log("Preparando emissor DUDe...");
    const auto emissor = PrepararEmissor(FIdEmpresa, FAmbiente, *FDAO, *FComponents);
    // The distribution request sends the company's document reduced to its digits.
    const std::string cnpj = SomenteNumeros(empresa->NumDocumento);
    if (TemTexto(FChaveReferencia))
      PorChave(*emissor, cnpj, base::Trim(FChaveReferencia));
    else
      PorNSU(*emissor, cnpj);
  }

 private:
  IOstrelComponentsLog& Log() { return *FComponents->Log(); }

  void PorChave(TOstrelComponentsEmissorDUDe& emissor, const std::string& cnpj, const std::string& chave) {
    Log().Log("Localizando NSU da chave %s...", {chave});
    // ret is a reference into the emitter's own state, so it is read completely before any further
    // call on emissor.
    const TRetDistDFeInt& ret = emissor.ConsultarDistribuicaoDFePorChave(cnpj, chave);
    Log().Log("Retorno %d - %s.", {ret.cStat, ret.xMotivo});
    // An empty document list leaves FUltimoNSU and the store as they were.
    if (ret.docZip.Empty()) {
      Log().Log("  Chave não encontrada na distribuição DFe desse CNPJ.");
      return;
    }
    // Every document is logged first, readable or not, and only then is the key's NSU looked for.
    for (const auto& documento : ret.docZip) ListarDocumento(*documento);
    // The key's document is the first one that could be read: the component has
    // checked that every document read is the key's.
    const TdocZipCollectionItem* encontrado = nullptr;
    for (const auto& documento : ret.docZip) {
      if (!documento->Ilegivel()) {
        encontrado = documento.get();
        break;
      }
    }
    if (!encontrado) {
      Log().Log("  Nenhum documento dessa chave pôde ser lido; o NSU salvo não foi alterado.");
      return;
    }
    const std::string nsu = encontrado->NSU;
    if (!NSUValido(nsu)) {
      Log().Log("  A resposta não trouxe um NSU válido para essa chave (\"%s\"); o NSU salvo não foi alterado.", {nsu});
      return;
    }
    // PorChave changes FUltimoNSU and the store only here, after finding a readable document whose
    // NSU is all digits.
    FUltimoNSU = nsu;
    GravarNSU(FIdEmpresa, FAmbiente, FUltimoNSU);
    Log().Log("NSU dessa chave: %s. Usando como NSU inicial da próxima consulta.", {FUltimoNSU});
  }

  void PorNSU(TOstrelComponentsEmissorDUDe& emissor, const std::string& cnpj) {
    // Order of precedence: the NSU set through NSUInicial, else the stored one, else "0", the
    // start of the distribution.
    std::string inicial = FNSUInicial;
    if (!TemTexto(inicial)) inicial = LerNSU(FIdEmpresa, FAmbiente);
    if (!TemTexto(inicial)) inicial = "0";
    Log().Log("Consultando distribuição DFe a partir do NSU %s...", {inicial});
    const TRetDistDFeInt& ret = emissor.ConsultarDistribuicaoDFePorNSU(cnpj, inicial);
    Log().Log("Retorno %d - %s. ultNSU=%s maxNSU=%s. %d documento(s) na página.",
              {ret.cStat, ret.xMotivo, ret.ultNSU, ret.maxNSU, ret.docZip.Count()});
    for (const auto& documento : ret.docZip) ListarDocumento(*documento);
    if (ret.docZip.Empty()) Log().Log("  Nenhum documento nesta página.");
    // The answer reader refuses a page without a plain NSU to go on from (a failure
    // of SEFAZ's, a cut-off page), so the stored NSU is left alone and the next
    // lookup asks for the same page instead of starting over from 0.
    FUltimoNSU = ret.ultNSU;
    GravarNSU(FIdEmpresa, FAmbiente, FUltimoNSU);
    // Both NSUs are compared as integers, with unparseable text read as 0. For example
    // "000000000000150" and "150" compare equal, so the top counts as reached; two blank values
    // also compare equal.
    if (base::StrToInt64Def(ret.ultNSU, 0) >= base::StrToInt64Def(ret.maxNSU, 0))
      Log().Log("Chegou ao topo do NSU disponível (maxNSU=%s). Nada mais a consultar por enquanto.", {ret.maxNSU});
  }

  void ListarDocumento(const TdocZipCollectionItem& documento) {
    // A document that could not be read does not hold the page back; its NSU is
    // logged, for it to be asked again on its own.
    if (documento.Ilegivel()) {
      Log().Log("  Documento do NSU %s não pôde ser lido (%s): %s",
                {documento.NSU, documento.SchemaTexto, documento.Erro});
      return;
    }
    // Only these two schemas are listed; any other document is skipped without a log line.
    if (documento.schema != TSchemaDFe::schresNFe && documento.schema != TSchemaDFe::schprocNFe) return;
    const std::string& chave = documento.resDFe.chDFe;
    // In a 44-character key the model is at offset 20 (2 digits), the series at 22 (3 digits) and
    // the number at 25 (9 digits). For example "001" gives series 1 and "000000123" gives number
    // 123. A part that is not numeric becomes -1.
    if (chave.size() != 44) return;
    const std::string modelo = chave.substr(20, 2);
    const int serie = base::StrToIntDef(chave.substr(22, 3), -1);
    const int numero = base::StrToIntDef(chave.substr(25, 9), -1);
    // A line is marked only when both a series and a number above zero were set and the model is
    // 65; if either was left at 0, nothing is marked.
    const bool procurada =
        FSerie > 0 && FNumeroNota > 0 && modelo == "65" && serie == FSerie && numero == FNumeroNota;
    Log().Log("  Chave %s - mod %s série %d número %d - situação %s - emissão %s - valor %s%s",
              {chave, modelo, serie, numero, DUDeDFe::Conversao::SituacaoDFeToStr(documento.resDFe.cSitDFe),
               TextoDataHora(documento.resDFe.dhEmi), TextoMoeda(documento.resDFe.vNF),
               procurada ? "  <<< PROCURADA" : ""});
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::string FIdEmpresa;
  TNFCeAmbiente FAmbiente = TNFCeAmbiente::taProducao;
  // Series and number of the note sought; the value 0 disables the marker in ListarDocumento.
  int FSerie = 0;
  int FNumeroNota = 0;
  std::string FNSUInicial;
  std::string FChaveReferencia;
  // The NSU set by the last Executar; it stays empty until a run assigns it.
  std::string FUltimoNSU;
};

}  // namespace

// Returns a new service with every setting empty and the environment defaulting to production.
std::shared_ptr<IOstrelServiceConsultaDistribuicaoDFe> NewOstrelServiceConsultaDistribuicaoDFe() {
  return std::make_shared<TOstrelServiceConsultaDistribuicaoDFe>();
}

}  // namespace app
