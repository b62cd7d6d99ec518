// Documents made to the official schema, each holding something the writer once wrote
// invalid or lost, read into the model and written back: what comes out passes the
// schema and holds every value that went in (optional zeros aside, which the writer
// leaves out on purpose) and no item tax group that did not, a copy of the model
// writes the same text, and what was written reads and writes back to itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "base/files.h"
#include "nfe/escrita/apoio.h"
#include "support/esquema.h"

using namespace escrita_teste;

namespace {

std::string Documento(const std::string& nome) {
  return base::ReadFileBytes(std::filesystem::path(NFCE_TEST_DATA_DIR) / "ida_e_volta" / nome);
}

struct Caso {
  const char* arquivo;
  const char* o_que_mostra;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.arquivo << " (" << c.o_que_mostra << ")"; }

const Caso kCasos[] = {
    {"fat_sem_nFat.xml", "a fatura sem número não volta com um nFat vazio"},
    {"dup_sem_nDup_nem_dVenc.xml", "a duplicata sem número nem vencimento não volta com eles vazios"},
    {"nfe_sem_dest.xml", "uma NF-e sem destinatário não volta com um dest vazio"},
    {"nfe_dest_sem_enderDest.xml", "o consumidor final sem endereço não volta com um enderDest vazio"},
    {"autorizada_ide_diverge_da_chave.xml", "a nota autorizada guarda a chave do seu protocolo"},
    {"icmspart_cst20.xml", "ICMSPart de CST 20 continua ICMSPart, com ST e partilha"},
    {"icms90_pMVAST_quatro_casas.xml", "pMVAST do ICMS90 com quatro casas"},
    {"is_aliquotas_quatro_casas.xml", "pIS e pISEspec com quatro casas"},
    {"retTransp_pICMSRet_quatro_casas.xml", "pICMSRet com quatro casas"},
    {"vol_qVol_quinze_digitos.xml", "qVol de quinze dígitos"},
    {"prod_infProdNFF_infProdEmb.xml", "infProdNFF e infProdEmb do produto"},
    {"icms53_diferimento_monofasico.xml", "qBCMonoDif e adRemICMSDif do ICMS53"},
    {"autorizada_chave_dv_errado.xml", "a chave do protocolo fica, mesmo com o dígito verificador errado"},
    {"autorizada_protocolo_prefixado.xml", "o protocolo assinado pela SEFAZ, guardado com o prefixo ns3, volta inteiro"},
    {"nfe_dest_sem_xNome.xml", "o destinatário sem nome não volta com um xNome vazio"},
    {"ipi_qSelo_doze_digitos.xml", "qSelo de doze dígitos"},
    {"infSolicNFF_xSolic.xml", "a solicitação da NFF (infSolicNFF/xSolic)"},
    {"retirada_entrega_IE_ISENTO.xml", "IE ISENTO da retirada e da entrega"},
    {"item_sem_icms_pis_cofins.xml", "o item sem ICMS, PIS nem COFINS não volta com eles"},
    {"item_importado_sem_ii.xml", "o item de importação sem II não volta com um II zerado"},
    {"ibscbs_grupo_diverge_do_cst.xml", "o gIBSCBSMono de um CST que pede outro grupo fica, sem gAjusteCompet"},
    {"ibscbs_sem_grupos_opcionais.xml", "sem gIBSCBS, gEstornoCred, gRed nem gTribCompraGov que a entrada não tinha"},
    {"is_por_unidade.xml", "o IS por unidade, sem base, e o seu valor"},
    {"valores_sem_base_nem_aliquota.xml", "ICMS90 só com a alíquota, PISST e COFINSST só com o valor, IPI devolvido"},
};

std::vector<std::string> Validar(const std::string& xml) {
  const std::string esquema = nfce_teste::EsquemaDoDocumento(xml);
  if (esquema.empty()) return {"sem esquema para a raiz"};
  return nfce_teste::ValidarEsquema(xml, esquema);
}

class IdaEVolta : public ::testing::TestWithParam<Caso> {};

TEST_P(IdaEVolta, SaiValidaComTodosOsValoresDaEntrada) {
  const std::string entrada = Documento(GetParam().arquivo);
  const auto da_entrada = Validar(entrada);
  ASSERT_TRUE(da_entrada.empty()) << "entrada fora do esquema: " << da_entrada.front();

  TNFe nfe;
  Ler(entrada, nfe);
  const std::string saida = Escrever(nfe);

  const auto da_saida = Validar(saida);
  EXPECT_TRUE(da_saida.empty()) << da_saida.front() << "\n" << saida;

  const auto antes = FolhasDe(entrada);
  const auto depois = FolhasDe(saida);
  for (const auto& [folha, n] : antes) {
    const auto it = depois.find(folha);
    const int restantes = it == depois.end() ? 0 : it->second;
    const bool zero_opcional = folha.substr(folha.find('=') + 1) == "0";
    if (restantes < n && !zero_opcional) ADD_FAILURE() << "perdido: " << folha;
  }
  EXPECT_EQ(GruposAcrescentados(entrada, saida), "");

  // A copy of the model, by Assign or by copying, carries all of it.
  TNFe por_assign;
  por_assign.Assign(nfe);
  TNFe por_copia(nfe);
  EXPECT_EQ(Escrever(por_assign), saida);
  EXPECT_EQ(Escrever(por_copia), saida);

  TNFe relida;
  Ler(saida, relida);
  EXPECT_EQ(Escrever(relida), saida);
}

INSTANTIATE_TEST_SUITE_P(Documentos, IdaEVolta, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& info) {
                           std::string nome = info.param.arquivo;
                           nome = nome.substr(0, nome.find('.'));
                           std::replace_if(nome.begin(), nome.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return nome;
                         });

// The key of a note with its protocol is the one the protocol names, even when ide
// says otherwise; the disagreement is reported. Without the protocol the key is still
// built from the fields.
TEST(ChaveDaNotaAutorizada, GuardaAChaveDoProtocoloEAvisaQuandoIdeDiverge) {
  TNFe nfe;
  Ler(Documento("autorizada_ide_diverge_da_chave.xml"), nfe);
  const std::string chave = nfe.procNFe.chNFe;
  ASSERT_EQ(chave.size(), 44u);
  auto alertas_da_chave = [](const std::vector<std::string>& alertas) {
    return std::count_if(alertas.begin(), alertas.end(),
                         [](const std::string& a) { return a.find("Chave de acesso") != std::string::npos; });
  };

  std::vector<std::string> alertas;
  const std::string saida = Escrever(nfe, &alertas);
  EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
  EXPECT_NE(saida.find("Id=\"NFe" + chave + "\""), std::string::npos);
  EXPECT_NE(saida.find("<nNF>2005</nNF>"), std::string::npos);
  EXPECT_EQ(alertas_da_chave(alertas), 1) << ::testing::PrintToString(alertas);

  // Fields that agree with the key: the same key, and nothing to report.
  nfe.Ide.nNF = 2004;
  Escrever(nfe, &alertas);
  EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
  EXPECT_EQ(alertas_da_chave(alertas), 0) << ::testing::PrintToString(alertas);

  // No protocol: the key comes from the fields again.
  nfe.Ide.nNF = 2005;
  nfe.procNFe.nProt.clear();
  Escrever(nfe, &alertas);
  EXPECT_NE(nfe.infNFe.ID, "NFe" + chave);
  EXPECT_EQ(nfe.infNFe.ID.substr(28, 9), "000002005");
}

// A protocol whose key fails its own check digit still names the note: the key, the
// signed Id and the Signature's reference stay, and the alert says why the key does
// not check. A protocol whose key is not a key at all cannot name it.
TEST(ChaveDaNotaAutorizada, GuardaAChaveDoProtocoloComDigitoErradoEAvisa) {
  TNFe nfe;
  Ler(Documento("autorizada_chave_dv_errado.xml"), nfe);
  const std::string chave = nfe.procNFe.chNFe;
  ASSERT_EQ(chave.back(), '9');
  auto alertas_da_chave = [](const std::vector<std::string>& alertas) {
    std::vector<std::string> saida;
    std::copy_if(alertas.begin(), alertas.end(), std::back_inserter(saida),
                 [](const std::string& a) { return a.find("Chave de acesso") != std::string::npos; });
    return saida;
  };

  std::vector<std::string> alertas;
  const std::string saida = Escrever(nfe, &alertas);
  EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
  EXPECT_EQ(nfe.signature.URI, "#NFe" + chave);
  EXPECT_NE(saida.find("URI=\"#NFe" + chave + "\""), std::string::npos);
  EXPECT_NE(saida.find("<cDV>9</cDV>"), std::string::npos);
  const auto da_chave = alertas_da_chave(alertas);
  ASSERT_EQ(da_chave.size(), 1u) << ::testing::PrintToString(alertas);
  EXPECT_NE(da_chave[0].find("dígito verificador da chave do protocolo não confere"), std::string::npos) << da_chave[0];

  // A protocol whose key is not a key at all cannot name the note: a signed one keeps
  // its own Id, an unsigned one gets the key its fields build.
  nfe.procNFe.chNFe = "NAO E UMA CHAVE";
  Escrever(nfe, &alertas);
  EXPECT_EQ(nfe.infNFe.ID, "NFe" + chave);
  auto sem_formato = alertas_da_chave(alertas);
  ASSERT_EQ(sem_formato.size(), 1u) << ::testing::PrintToString(alertas);
  EXPECT_NE(sem_formato[0].find("não tem o formato de uma chave; mantida a chave da nota assinada"), std::string::npos)
      << sem_formato[0];
  nfe.signature = TSignature();
  Escrever(nfe, &alertas);
  EXPECT_EQ(nfe.infNFe.ID.substr(3, 43), chave.substr(0, 43));  // built from the fields: the right digit
  EXPECT_EQ(nfe.infNFe.ID.back(), '8');
  sem_formato = alertas_da_chave(alertas);
  ASSERT_EQ(sem_formato.size(), 1u) << ::testing::PrintToString(alertas);
  EXPECT_NE(sem_formato[0].find("não tem o formato de uma chave; usada a chave montada pelos campos da nota"),
            std::string::npos)
      << sem_formato[0];
}

// A signed note is never renamed: under a protocol of another key (another shop's
// note, or its own key with another check digit) it keeps its own Id, its signature's
// reference and its cDV, and the alert names the protocol's key. Renamed, its
// signature would no longer verify.
TEST(ChaveDaNotaAutorizada, ANotaAssinadaFicaComOSeuIdSobOProtocoloDeOutraChave) {
  TNFe nfe;
  Ler(Documento("autorizada_chave_dv_errado.xml"), nfe);
  const std::string propria = nfe.procNFe.chNFe;
  ASSERT_EQ(nfe.infNFe.ID, "NFe" + propria);
  const std::string outras[] = {"29181033657677000156650010001654399001654399", propria.substr(0, 43) + "8"};
  for (const std::string& outra : outras) {
    SCOPED_TRACE(outra);
    nfe.procNFe.chNFe = outra;
    std::vector<std::string> alertas;
    const std::string saida = Escrever(nfe, &alertas);
    EXPECT_EQ(nfe.infNFe.ID, "NFe" + propria);
    EXPECT_NE(saida.find("<infNFe Id=\"NFe" + propria + "\""), std::string::npos);
    EXPECT_NE(saida.find("URI=\"#NFe" + propria + "\""), std::string::npos);
    EXPECT_NE(saida.find("<cDV>9</cDV>"), std::string::npos);
    EXPECT_NE(saida.find("<chNFe>" + outra + "</chNFe>"), std::string::npos);  // the protocol as it came
    const auto alerta = std::find_if(alertas.begin(), alertas.end(), [](const std::string& a) {
      return a.find("Chave de acesso") != std::string::npos;
    });
    ASSERT_NE(alerta, alertas.end()) << ::testing::PrintToString(alertas);
    EXPECT_NE(alerta->find("O protocolo é da chave " + outra + "; mantida a chave da nota assinada"), std::string::npos)
        << *alerta;
  }
}

}  // namespace
