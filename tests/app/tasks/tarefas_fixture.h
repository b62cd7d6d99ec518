#pragma once
// The world of the task tests: a program folder of its own with its settings file,
// the local SQLite database with one company, the company's certificate file, the
// NF-e schemas extracted, a fake SEFAZ of Bahia (HTTPS with client certificate, the
// services table and the test authority named in the settings), a fake cloud
// service, the log captured and the clock held still (waits advance it instead).
// The window tests open the main window in this same world.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/certificado.h"
#include "app/core/components.h"
#include "app/core/pastas.h"
#include "app/core/schemas.h"
#include "app/core/settings.h"
#include "app/dao/daos.h"
#include "app/dao/sqlite_schema.h"
#include "app/services/emissor/emissor_dude.h"
#include "base/base64.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "cloud/support/fake_cloud.h"
#include "dfe_ssl/dfe_ssl.h"
#include "nfe/util/dfe_util.h"
#include "support/fake_sefaz.h"
#include "support/pki.h"
#include "support/servidor_tls.h"
#include "tests/app/db/db_fixture.h"

namespace tarefas {

inline constexpr const char* kIdEmpresa = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
inline constexpr const char* kIdEmpresaBanco = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
inline constexpr const char* kCNPJ = "33657677000156";  // the NFC-e samples' emitter
inline constexpr const char* kCNPJFormatado = "33.657.677/0001-56";
inline constexpr const char* kIE = "130796832";
inline constexpr const char* kSenha = "senha-da-loja";
inline constexpr const char* kCSC = "0123456789ABCDEF0123456789ABCDEF";
inline constexpr const char* kSenhaNuvem = "senha-da-nuvem";

inline const testpki::Certificado& CertificadoLoja() {
  static const testpki::Certificado cert =
      testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ("PMZ CENTRO NORTE S/A", kCNPJ));
  return cert;
}

inline std::string PfxLoja(const std::string& senha = kSenha) { return testpki::Pkcs12(CertificadoLoja(), senha); }

// The access key of the sample NFC-e under another number (series 1, October 2018,
// the numeric code derived from the number).
inline std::string Chave(int numero, int tipo_emissao = 9, const std::string& cnpj = kCNPJ) {
  return DUDeDFeUtil::MontarChaveDFe(29, cnpj, 1, base::EncodeDate(2018, 10, 1), numero, tipo_emissao,
                                     20000000 + numero, 65);
}

// The sample NFC-e (issued offline, homologation) as note `numero`: key, number,
// code and check digit changed together, so the note written again from its model
// keeps that key.
inline std::string NFCe(int numero, int tipo_emissao = 9) {
  static const std::string original =
      base::ReadFileBytes(std::string(NFCE_TEST_DATA_DIR) + "/samples/nfce_sem_qrcode.xml");
  const std::string chave = Chave(numero, tipo_emissao);
  std::string xml = base::ReplaceAll(original, "29181033657677000156650010001654399001654399", chave);
  xml = base::ReplaceAll(xml, "<tpEmis>9</tpEmis>", "<tpEmis>" + std::to_string(tipo_emissao) + "</tpEmis>");
  xml = base::ReplaceAll(xml, "<nNF>165439</nNF>", "<nNF>" + std::to_string(numero) + "</nNF>");
  xml = base::ReplaceAll(xml, "<cNF>00165439</cNF>", "<cNF>" + chave.substr(35, 8) + "</cNF>");
  xml = base::ReplaceAll(xml, "<cDV>9</cDV>", "<cDV>" + chave.substr(43, 1) + "</cDV>");
  return xml;
}

// The NFe signed with the shop's certificate, without XML declaration.
inline std::string Assinada(const std::string& nfe) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  ssl.SetDadosPFX(PfxLoja());
  ssl.SetSenha(kSenha);
  const std::string assinado = ssl.Assinar(nfe, "NFe", "infNFe");
  return assinado.substr(assinado.find("<NFe"));
}
inline std::string NFCeAssinada(int numero) { return Assinada(NFCe(numero)); }
// The sample NFC-e as note `numero` without its signature, as an emitter stores a note
// it has not signed.
inline std::string NFCeSemAssinatura(int numero) {
  std::string xml = NFCe(numero);
  const std::size_t inicio = xml.find("<Signature");
  return xml.erase(inicio, xml.find("</Signature>") + 12 - inicio);
}

// The note with a protocol of that status, as SEFAZ's nfeProc wraps them.
inline std::string ProcNFe(const std::string& nfe, int cstat = 100) {
  const std::string corpo = nfe.substr(nfe.find("<NFe"));
  const std::size_t id = corpo.find("Id=\"NFe") + 7;
  const std::string chave = corpo.substr(id, 44);
  const std::size_t amb = corpo.find("<tpAmb>") + 7;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
         "versao=\"4.00\">" +
         corpo + "<protNFe versao=\"4.00\"><infProt><tpAmb>" + corpo.substr(amb, 1) +
         "</tpAmb><verAplic>BA_4.00</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>2024-03-07T10:31:00-03:00</dhRecbto><nProt>129240000000001</nProt><digVal>"
         "AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><cStat>" +
         std::to_string(cstat) + "</cStat><xMotivo>Motivo " + std::to_string(cstat) +
         "</xMotivo></infProt></protNFe></nfeProc>";
}

// The cloud service's routes of the company's NFC-e: the list, one note, the import.
inline std::string RotaNotas() { return std::string("/nfce/v1/empresa/") + kIdEmpresa + "/nfce"; }
inline std::string RotaNota(const std::string& chave) { return RotaNotas() + "/" + chave; }
inline std::string RotaImportacao() { return RotaNotas() + "/importacao"; }

class Tarefas : public ::testing::Test {
 protected:
  void SetUp() override {
    app::TOstrelResources::FreeInstance();
    app::TOstrelResources::SetAppPath(dir_.path());
    fakesefaz::Opcoes opcoes;
    opcoes.uf = "BA";
    sefaz_ = std::make_unique<fakesefaz::FakeSefaz>(opcoes);
    base::WriteFileAtomic(dir_.path() / "sefaz.ini", sefaz_->TabelaServicos());
    base::WriteFileAtomic(dir_.path() / "ac.pem", sefaz_->PemAutoridade());
    nlohmann::json settings = {{"DatabaseDriver", "sqlite:local.db"},
                               {"VelmoraCloud", nuvem_.BaseUrl()},
                               {"SefazIniServicos", "sefaz.ini"},
                               {"SefazArquivoCA", "ac.pem"}};
    base::WriteFileAtomic(dir_.path() / app::kSettingsFileName, settings.dump());

    direct_ = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "local.db"));
    direct_->Connect();
    app::CreateLocalSchema(*direct_);
    app::TOstrelResourcesEsquemas::Config();
    InserirEmpresa();
    GravarCertificadoLocal();

    hub_ = app::TOstrelComponents::New();
    hub_->Log()->OnLog([this](const std::string& linha) { log_.push_back(linha); });
    dao_ = app::NewOstrelDAOFactory(hub_);
    // The fake SEFAZ checks every request's schema and signatures before it answers,
    // which takes seconds on a loaded machine: no test but one about the time-out
    // races it.
    tempo_sefaz_ = app::TOstrelComponentsEmissorDUDe::TempoLimiteSefaz();
    app::TOstrelComponentsEmissorDUDe::TempoLimiteSefaz(std::chrono::milliseconds(testsrv::kTempoFolgadoMs));
  }

  void TearDown() override {
    app::TOstrelComponentsEmissorDUDe::TempoLimiteSefaz(tempo_sefaz_);
    hub_.reset();
    app::TOstrelResources::FreeInstance();
    app::TOstrelResources::SetAppPath({});
  }

  app::TOstrelModeloEmpresa Empresa() const {
    app::TOstrelModeloEmpresa e;
    e.Id = kIdEmpresa;
    e.NumDocumento = kCNPJFormatado;
    e.InscricaoEstadual = kIE;
    e.UF = "BA";
    return e;
  }
  std::filesystem::path ArquivoCertificadoLocal() const { return app::CaminhoCertificado(Empresa()); }
  // As the window copies one in.
  void GravarCertificadoLocal() { app::GravarCertificado(ArquivoCertificadoLocal(), PfxLoja()); }
  void RemoverCertificadoLocal() { std::filesystem::remove(ArquivoCertificadoLocal()); }

  void InserirEmpresa(const std::string& cnpj = kCNPJFormatado) {
    Exec("insert into velmora_empresa (id, nome, nomeFantasia, numDocumento, inscricaoEstadual, UF, CscHomId,"
         " CscHomCodigo, CscProdId, CscProdCodigo, CertificadoSenha) values (?, 'PMZ CENTRO NORTE S/A', 'PMZ', ?, ?,"
         " 'BA', '1', ?, '2', 'PRODUCAO0123456789ABCDEF01234567', ?)",
         {db::Value::Str(kIdEmpresaBanco), db::Value::Str(cnpj), db::Value::Str(kIE), db::Value::Str(kCSC),
          db::Value::Str(kSenha)});
  }

  struct Nota {
    int numero = 1;
    std::string chave{};  // empty: Chave(numero)
    std::string chave_contingencia{};
    std::string situacao = "CONTINGENCIA";
    std::string forma = "OFFLINE";
    std::string ambiente = "HOMOLOGACAO";
    std::string serie = "1";
    base::TDateTime data = base::EncodeDateTime(2024, 3, 7, 10, 30, 0);
    std::string path_xml{};
    std::string path_xml_envio{};
    std::string path_xml_contingencia{};
    std::string protocolo{};
  };
  void InserirNota(const Nota& n) {
    const std::string chave = n.chave.empty() ? Chave(n.numero) : n.chave;
    Exec("insert into nfce_notaeletronica (Id, IdEmpresa, Ambiente, RP, Serie, NumeroNota, dataEmissao, ValorTotal,"
         " FormaEmissao, Situacao, ChaveEletronica, ChaveContingencia, Status, Protocolo, PathXml, PathXmlEnvio,"
         " PathXmlContingencia, Integrado, erro, dataErro)"
         " values (?, ?, ?, ?, ?, ?, ?, 96.22, ?, ?, ?, ?, 0, ?, ?, ?, ?, 0, 'falha anterior', ?)",
         {db::Value::Str(base::NewGuidText()), db::Value::Str(kIdEmpresaBanco), db::Value::Str(n.ambiente),
          db::Value::Str(std::to_string(20000000 + n.numero)), db::Value::Str(n.serie), db::Value::Int(n.numero),
          db::Value::Date(n.data), db::Value::Str(n.forma), db::Value::Str(n.situacao), db::Value::Str(chave),
          db::Value::Str(n.chave_contingencia), db::Value::Str(n.protocolo), db::Value::Str(n.path_xml),
          db::Value::Str(n.path_xml_envio), db::Value::Str(n.path_xml_contingencia), db::Value::Date(n.data)});
  }
  // The note's stored XML, as the emitter's database keeps it.
  // The ERP's database on the same "server" (a file beside the local one), with its
  // sales table, as the ERP import reads it.
  std::shared_ptr<db::Connection> AbrirBancoErp() const {
    auto erp = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "TORVALHONET.db"));
    erp->Connect();
    app::CreateErpSchema(*erp);
    return erp;
  }
  // One NFC-e sale of the ERP with its authorised XML.
  static void InserirVenda(db::Connection& erp, const std::string& chave, int numero, base::TDateTime emissao,
                           const std::string& xml, int cancelada = 0, int inutilizada = 0) {
    erp.Execute({"insert into SaleCustody (SefazKey, SerieNote, NumberNote, IssuanceDate, ValueNote, SefazProtocol,"
                 " Canceled, Unused, Xml) values (?, 1, ?, ?, 96.22, '129240000000001', ?, ?, ?)",
                 {db::Value::Str(chave), db::Value::Int(numero), db::Value::Date(emissao), db::Value::Int(cancelada),
                  db::Value::Int(inutilizada), db::Value::Str(xml)}});
  }

  void GuardarXml(const std::string& chave, const std::string& xml) {
    dao_->IdEmpresa(kIdEmpresa).NotaEletronicaContent()->Salvar(chave, xml);
  }
  std::string XmlGuardado(const std::string& chave) {
    return dao_->IdEmpresa(kIdEmpresa).NotaEletronica()->XmlPorChave(chave);
  }
  // A dead letter naming the note by the member given: its access key, or only its
  // contingency key.
  void InserirMensagemMorta(const std::string& tabela, const std::string& chave,
                            const std::string& membro = "chaveEletronica") {
    Exec("insert into " + tabela + " (IdEmpresa, Mensagem) values (?, ?)",
         {db::Value::Str(kIdEmpresaBanco),
          db::Value::Str(nlohmann::json{{membro, chave}, {"ambiente", "taHomologacao"}}.dump())});
  }

  std::int64_t Exec(const std::string& sql, std::vector<db::Value> params = {}) {
    return direct_->Execute({sql, std::move(params)});
  }
  std::unique_ptr<db::ResultSet> Select(const std::string& sql, std::vector<db::Value> params = {}) {
    auto rows = direct_->Open({sql, std::move(params)});
    rows->First();
    return rows;
  }
  int Count(const std::string& sql, std::vector<db::Value> params = {}) {
    return Select(sql, std::move(params))->FieldByName("n").AsInteger();
  }
  // The row of the note registered under the key.
  std::unique_ptr<db::ResultSet> Linha(const std::string& chave) {
    return Select("select * from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(chave)});
  }

  bool Registrou(const std::string& linha) const { return std::find(log_.begin(), log_.end(), linha) != log_.end(); }
  bool RegistrouParte(const std::string& parte) const {
    return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(parte) != std::string::npos; });
  }
  std::string Log() const { return base::Join(log_, "\n"); }
  // The daily log files: every run's lines, those of other processes included.
  std::string Logs() const {
    std::string texto;
    std::error_code ec;
    for (const auto& arquivo : std::filesystem::directory_iterator(dir_.path() / "Log" / "Util", ec))
      texto += Conteudo(arquivo.path());
    return texto;
  }
  // A file's bytes; empty when there is none.
  static std::string Conteudo(const std::filesystem::path& arquivo) {
    std::string bytes;
    base::TryReadFileBytes(arquivo, bytes);
    return bytes;
  }

  // The keys of the notes the cloud service was asked to import, in order.
  std::vector<std::string> Importadas() const {
    std::vector<std::string> chaves;
    for (const auto& p : nuvem_.ResourceRequests())
      if (p.method == "POST" && p.path == RotaImportacao())
        chaves.push_back(nlohmann::json::parse(p.body)["chaveEletronica"].get<std::string>());
    return chaves;
  }

  std::filesystem::path PastaXml() const {
    return dir_.path() / "Plugin" / "Velmora" / "NFCe" / "Conf" / "Xml" / kIdEmpresa;
  }

  dbtest::TempDir dir_;
  fake::FakeCloud nuvem_;
  std::unique_ptr<fakesefaz::FakeSefaz> sefaz_;
  std::shared_ptr<db::Connection> direct_;
  std::shared_ptr<app::IOstrelComponents> hub_;
  std::shared_ptr<app::IOstrelDAOFactory> dao_;
  std::vector<std::string> log_;
  std::chrono::milliseconds tempo_sefaz_{};
  std::shared_ptr<base::FakeClock> relogio_ = std::make_shared<base::FakeClock>(base::Now());
  base::ScopedClock relogio_instalado_{relogio_};
};

}  // namespace tarefas
