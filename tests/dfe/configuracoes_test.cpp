// The settings groups: normalising setters, the copies into the secure-transport
// front, the folder rules, Assign and the INI form.
#include "dfe/configuracoes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/base64.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "dfe/componente_nfe.h"
#include "dfe/ini.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/texto.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "tests/dfe/apoio_componente.h"

namespace {

namespace fs = std::filesystem;

// SSLLib is worked out from the three separate choices. Crypt on OpenSSL alone reads libCustom.
// With HTTP on OpenSSL and signing on libxml2 as well, the trio matches libOpenSSL. Moving HTTP to
// WinHttp breaks the match and it reads libCustom again.
TEST(Configuracoes, ProviderChoicesAndTheOneKnobFollowEachOther) {
  TConfiguracoesNFe conf;  // no owner: the values are only stored
  TGeralConf& g = conf.Geral();
  g.SetSSLCryptLib(cryOpenSSL);
  EXPECT_EQ(g.SSLLib(), libCustom);
  g.SetSSLHttpLib(httpOpenSSL);
  g.SetSSLXmlSignLib(xsLibXml2);
  EXPECT_EQ(g.SSLLib(), libOpenSSL);
  g.SetSSLHttpLib(httpWinHttp);
  EXPECT_EQ(g.SSLLib(), libCustom);

  // Choosing libCustom leaves the three current choices as they were (OpenSSL, WinHttp). A named
  // library such as libCapicomSoap overwrites all three at once.
  g.SetSSLLib(libCustom);
  EXPECT_EQ(g.SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(g.SSLHttpLib(), httpWinHttp);
  g.SetSSLLib(libCapicomSoap);
  EXPECT_EQ(g.SSLCryptLib(), cryCapicom);
  EXPECT_EQ(g.SSLHttpLib(), httpIndy);
  EXPECT_EQ(g.SSLXmlSignLib(), xsMsXmlCapicom);
  EXPECT_EQ(g.SSLLib(), libCapicomSoap);
  // libNone resets the crypt choice to cryNone, and SSLLib reports libNone back.
  g.SetSSLLib(libNone);
  EXPECT_EQ(g.SSLCryptLib(), cryNone);
  EXPECT_EQ(g.SSLLib(), libNone);
}

// With an owner, each choice is also copied into the component's TDFeSSL. A value that object
// rejects must leave both copies untouched.
TEST(Configuracoes, AChoiceTheFrontRefusesChangesNeitherSide) {
  TDUDeNFe nfe;
  TGeralConf& g = nfe.Configuracoes().Geral();
  g.SetSSLCryptLib(cryOpenSSL);
  EXPECT_EQ(nfe.SSL().SSLCryptLib(), cryOpenSSL);
  // libWinCrypt is refused here with EDUDeDFeException. Afterwards the settings and the front
  // still agree on cryOpenSSL, and SSLLib still reads libCustom.
  EXPECT_THROW(g.SetSSLLib(libWinCrypt), EDUDeDFeException);
  EXPECT_EQ(g.SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(nfe.SSL().SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(g.SSLLib(), libCustom);
}

// Each web-service and certificate setter passes its value straight on to the owner's TDFeSSL. No
// separate sync step is needed before a request.
TEST(Configuracoes, SettersKeepTheFrontInStep) {
  TDUDeNFe nfe;
  TConfiguracoesNFe& conf = nfe.Configuracoes();
  TDFeSSL& ssl = nfe.SSL();
  // The namespace is filled in on the front by the component owning the settings, before any
  // setter is called.
  EXPECT_EQ(ssl.NameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");

  conf.WebServices().SetProxyHost("127.0.0.1");
  conf.WebServices().SetProxyPort("3128");
  conf.WebServices().SetProxyUser("loja");
  conf.WebServices().SetProxyPass("segredo-do-proxy");
  conf.WebServices().SetTimeOut(20000);
  conf.WebServices().SetTimeOutPorThread(true);
  conf.WebServices().SetSSLType(LT_TLSv1_3);
  // Server certificate checking starts switched on in the front. The setter below is what turns it
  // off.
  EXPECT_TRUE(ssl.VerificarCertificadoServidor());
  conf.WebServices().SetArquivoCA("/etc/nfce/icp-brasil.pem");
  conf.WebServices().SetVerificarCertificadoServidor(false);
  EXPECT_EQ(ssl.ArquivoCA(), "/etc/nfce/icp-brasil.pem");
  EXPECT_FALSE(ssl.VerificarCertificadoServidor());
  EXPECT_EQ(ssl.ProxyHost(), "127.0.0.1");
  EXPECT_EQ(ssl.ProxyPort(), "3128");
  EXPECT_EQ(ssl.ProxyUser(), "loja");
  EXPECT_EQ(ssl.ProxyPass(), "segredo-do-proxy");
  EXPECT_EQ(ssl.TimeOut(), 20000);
  EXPECT_TRUE(ssl.TimeOutPorThread());
  EXPECT_EQ(ssl.SSLType(), LT_TLSv1_3);

  // The serial number is stored with its spaces removed and its hex digits upper-cased, so " 0a 1b
  // 2c " becomes "0A1B2C". The normalised form is also what reaches the front.
  conf.Certificados().SetNumeroSerie(" 0a 1b 2c ");
  EXPECT_EQ(conf.Certificados().NumeroSerie(), "0A1B2C");
  EXPECT_EQ(ssl.NumeroSerie(), "0A1B2C");
  conf.Certificados().SetSenha("S3nh@");
  EXPECT_EQ(conf.Certificados().Senha(), "S3nh@");
  EXPECT_EQ(ssl.Senha(), "S3nh@");
  conf.Certificados().SetURLPFX("https://127.0.0.1:9/cert.pfx");
  EXPECT_EQ(ssl.URLPFX(), "https://127.0.0.1:9/cert.pfx");
  conf.Certificados().SetDadosPFX(ssltest::PfxLoja());
  EXPECT_EQ(ssl.DadosPFX(), ssltest::PfxLoja());
}

// Setters clamp or reformat their input rather than storing it as given.
TEST(Configuracoes, SettersNormaliseTheirValues) {
  TConfiguracoesNFe conf;
  TWebServicesConf& ws = conf.WebServices();
  // The defaults are state SP, whose code is 35, and environment code 2.
  EXPECT_EQ(ws.UF(), "SP");
  EXPECT_EQ(ws.UFCodigo(), 35);
  // Neither the lower-case "sp" nor the unknown "XX" leaves anything but "SP". An unknown state is
  // not stored.
  ws.SetUF("sp");
  ws.SetUF("XX");
  EXPECT_EQ(ws.UF(), "SP");
  // Changing the state also changes the numeric code: PR gives 41.
  ws.SetUF("PR");
  EXPECT_EQ(ws.UFCodigo(), 41);
  EXPECT_EQ(ws.AmbienteCodigo(), 2);
  // A retry count of zero or below falls back to 5.
  ws.SetTentativas(0);
  EXPECT_EQ(ws.Tentativas(), 5);
  ws.SetTentativas(-3);
  EXPECT_EQ(ws.Tentativas(), 5);
  // The retry interval has a floor of 1000 ms: 500 is raised to 1000, while 1500 is kept.
  ws.SetIntervaloTentativas(500);
  EXPECT_EQ(ws.IntervaloTentativas(), 1000u);
  ws.SetIntervaloTentativas(1500);
  EXPECT_EQ(ws.IntervaloTentativas(), 1500u);

  TGeralConfNFe& g = conf.Geral();
  // IdCSC is trimmed and zero-padded to six digits. Text that is not a number, and negative
  // numbers, become "000000". A value longer than six digits is kept whole, so "1234567" stays as
  // it is.
  for (const auto& [dado, guardado] : {std::pair{"1", "000001"}, {"abc", "000000"}, {" 42 ", "000042"},
                                      {"-5", "000000"}, {"1234567", "1234567"}}) {
    g.SetIdCSC(dado);
    EXPECT_EQ(g.IdCSC(), guardado) << dado;
  }
  // Only the surrounding spaces of the CSC are removed; the inner hyphen stays.
  g.SetCSC("  A1B2-C3D4  ");
  EXPECT_EQ(g.CSC(), "A1B2-C3D4");
  // A format such as "nothing" is replaced by kFormatoAlertaPadrao, while "%MSG%" is kept as
  // given.
  g.SetFormatoAlerta("nothing");
  EXPECT_EQ(g.FormatoAlerta(), TGeralConf::kFormatoAlertaPadrao);
  g.SetFormatoAlerta("%MSG%");
  EXPECT_EQ(g.FormatoAlerta(), "%MSG%");
  // Enum choices expose their wire codes: offline emission is 9 and the NFC-e model is 65.
  g.SetFormaEmissao(TDUDeTipoEmissao::teOffLine);
  EXPECT_EQ(g.FormaEmissaoCodigo(), 9);
  g.SetModeloDF(TpcnModeloDF::moNFCe);
  EXPECT_EQ(g.ModeloDFCodigo(), 65);

  TArquivosConf& a = conf.Arquivos();
  // Separating by day forces separating by month on. Turning month off turns day off too, so a day
  // level never appears without a month level.
  a.SetSepararPorDia(true);
  EXPECT_TRUE(a.SepararPorMes());
  a.SetSepararPorMes(false);
  EXPECT_FALSE(a.SepararPorDia());
}

// An ownerless object still reports default folders below the executable's own folder. The INI
// section is "NFe" and the services resource is "DUDeNFeServicos".
TEST(Configuracoes, DefaultFoldersAreStoredOnlyWithAnOwner) {
  const std::string programa = base::ExecutableDir().string() + "/";
  TConfiguracoesNFe solta;
  EXPECT_EQ(solta.SessaoIni(), "NFe");
  EXPECT_EQ(solta.WebServices().ResourceName(), "DUDeNFeServicos");
  EXPECT_EQ(solta.Arquivos().PathSalvar(), programa + "Docs/");
  EXPECT_EQ(solta.Arquivos().IniServicos(), programa + "DUDeNFeServicos.ini");

  TDUDeNFe nfe;
  TArquivosConf& a = nfe.Configuracoes().Arquivos();
  EXPECT_EQ(a.PathSchemas(), programa + "Schemas/");
  // Folders are trimmed and given a trailing slash: "  /tmp/docs  " becomes "/tmp/docs/".
  a.SetPathSalvar("  /tmp/docs  ");
  EXPECT_EQ(a.PathSalvar(), "/tmp/docs/");
}

// Folder rules; every folder below the scratch folder.
class Pastas : public ::testing::Test {
 protected:
  // PrepararPastas points the component's folders into the scratch folder. base_ is that folder's
  // "Docs" subfolder, which every expected path below extends.
  Pastas() {
    dfeteste::PrepararPastas(nfe.Configuracoes(), pasta.Caminho());
    base_ = (pasta.Caminho() / "Docs").string();
  }
  TArquivosConfNFe& Arquivos() { return nfe.Configuracoes().Arquivos(); }
  // Sob appends a relative tail to base_, giving the full expected path.
  std::string Sob(const std::string& resto) const { return base_ + resto; }

  testpki::PastaTemporaria pasta{"nfce-pastas"};
  TDUDeNFe nfe;
  std::string base_;
  // The fixed moment is 2024-05-07 10:00, so the date levels read 2024, 05 and 07.
  const base::TDateTime data = base::EncodeDateTime(2024, 5, 7, 10, 0, 0);
};

// Each case gives year, month and day flags and the folder tail they produce. Month alone gives
// the single level "202405". Year plus month gives "2024/05". Adding day gives "2024/05/07". Year
// alone gives "2024".
TEST_F(Pastas, DateLevels) {
  struct Caso {
    bool ano, mes, dia;
    const char* resto;
  };
  for (const Caso& caso : {Caso{false, true, false, "/202405"}, Caso{true, true, false, "/2024/05"},
                           Caso{true, true, true, "/2024/05/07"}, Caso{true, false, false, "/2024"}}) {
    // A fresh component is made for each case because the level order is fixed by the first
    // GetPath call. A reused one would keep the first case's levels.
    TDUDeNFe componente;
    TArquivosConf& a = componente.Configuracoes().Arquivos();
    a.SetSepararPorAno(caso.ano);
    a.SetSepararPorMes(caso.mes);
    a.SetSepararPorDia(caso.dia);
    // GetPath also creates the folder, which the is_directory check confirms.
    const std::string obtida = a.GetPath(base_, "", "", "", data);
    EXPECT_EQ(obtida, Sob(caso.resto));
    EXPECT_TRUE(fs::is_directory(obtida));
  }
}

TEST_F(Pastas, LevelsComeFromCleanedArgumentsOrTheCertificate) {
  Arquivos().SetSepararPorCNPJ(true);
  Arquivos().SetSepararPorIE(true);
  // CNPJ and IE levels keep only their digits: "11.222.333/0001-81" becomes "11222333000181".
  EXPECT_EQ(Arquivos().GetPath("", "", "11.222.333/0001-81", "110.042.490.114"), Sob("/11222333000181/110042490114"));
  // Nothing from outside names another folder.
  EXPECT_EQ(Arquivos().GetPath("", "", "../../etc", "../1"), Sob("/ETC/1"));

  // With no CNPJ given, the CNPJ level is taken from the certificate loaded into the front. That
  // is why the PFX and its password are set first.
  nfe.Configuracoes().Geral().SetSSLCryptLib(cryOpenSSL);
  nfe.Configuracoes().Certificados().SetDadosPFX(ssltest::PfxLoja());
  nfe.Configuracoes().Certificados().SetSenha(ssltest::kSenha);
  EXPECT_EQ(Arquivos().GetPath("", "", "", ""), Sob("/") + ssltest::kCNPJ);
}

// Once a GetPath call has built the level order, later flags have no effect. Enabling the model
// level changes nothing until OrdenacaoPath is cleared, and then the next call adds "NFCe".
TEST_F(Pastas, TheLevelOrderIsFixedByTheFirstCall) {
  Arquivos().SetSepararPorCNPJ(true);
  EXPECT_EQ(Arquivos().GetPath("", "", "12345678000195"), Sob("/12345678000195"));
  Arquivos().SetSepararPorModelo(true);
  EXPECT_EQ(Arquivos().GetPath("", "", "12345678000195", "", 0, "NFCe"), Sob("/12345678000195"));
  Arquivos().OrdenacaoPath().Clear();
  EXPECT_EQ(Arquivos().GetPath("", "", "12345678000195", "", 0, "NFCe"), Sob("/12345678000195/NFCe"));
}

// These tests cover the note, invalidation and event folder helpers built on GetPath, with the
// model level and the literal switched on.
TEST_F(Pastas, NoteInvalidationAndEventFolders) {
  Arquivos().SetSepararPorModelo(true);
  Arquivos().SetAdicionarLiteral(true);
  // The literal is not repeated when the model level already ends the folder.
  EXPECT_EQ(Arquivos().GetPathNFe(data, "", "", 65), Sob("/NFCe"));
  // The order is cleared so that the next call rebuilds it under the new PathNFe.
  Arquivos().OrdenacaoPath().Clear();
  // Only note folders move under PathNFe; invalidation and event folders stay below base_.
  Arquivos().SetPathNFe(pasta.Caminho().string() + "/notas");
  nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  // Model 0 falls back to the configured ModeloDF (NFC-e here), while 55 gives "NFe".
  EXPECT_EQ(Arquivos().GetPathNFe(data, "", "", 0), pasta.Caminho().string() + "/notas/NFCe");
  EXPECT_EQ(Arquivos().GetPathNFe(data, "", "", 55), pasta.Caminho().string() + "/notas/NFe");
  // The literal adds "Inu" after the model level for invalidations.
  EXPECT_EQ(Arquivos().GetPathInu("", "", "NFCe"), Sob("/NFCe/Inu"));
  // Event folders get "Evento" plus the event's name, and the folder is created on disk.
  EXPECT_EQ(Arquivos().GetPathEvento(TDUDeTipoEvento::teCancelamento, "", "", data),
            Sob("/NFCe/Evento/Cancelamento"));
  EXPECT_TRUE(fs::is_directory(Sob("/NFCe/Evento/Cancelamento")));
}

// With SepararPorNome, the name level drops everything but ASCII letters and digits. "../Padaria
// São João" becomes "PadariaSoJoo", so the name cannot climb out of the base.
TEST_F(Pastas, DownloadFoldersUseACleanedNameLevel) {
  Arquivos().SetSepararPorCNPJ(true);
  Arquivos().DownloadDFe().SepararPorNome = true;
  EXPECT_EQ(Arquivos().GetPathDownload("../Padaria São João", "12345678000195"),
            Sob("/PadariaSoJoo/12345678000195"));
  // With no download folder configured, PathDownload is filled with base_ plus a trailing slash.
  EXPECT_EQ(Arquivos().DownloadDFe().PathDownload, Sob("/"));
  // Through the seam the distribution answer uses.
  EXPECT_EQ(nfe.GetPathDownload("", "12345678000195", "", data), Sob("/12345678000195"));
  Arquivos().SetAdicionarLiteral(true);
  Arquivos().OrdenacaoPath().Clear();
  // With the literal on, download events go under "Evento" plus the event's short name, here
  // "CCe".
  EXPECT_EQ(nfe.GetPathDownloadEvento(TDUDeTipoEvento::teCCe, "", "12345678000195", "", data),
            Sob("/12345678000195/Evento/CCe"));
}

// Assign copies every group into another component's settings. It also pushes the copied values
// into that component's own front.
TEST(Configuracoes, AssignCopiesEveryGroupAndKeepsTheCopyInStep) {
  TDUDeNFe origem;
  TConfiguracoesNFe& o = origem.Configuracoes();
  o.Geral().SetIdCSC("7");
  o.Geral().SetCSC("CSC-DA-LOJA");
  o.Geral().SetIdentarXML(true);
  o.Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  o.WebServices().SetUF("MG");
  o.WebServices().SetProxyPass("senha-proxy");
  o.WebServices().SetParams({"[X]"});
  o.WebServices().SetArquivoCA("/tmp/ca.pem");
  o.WebServices().SetVerificarCertificadoServidor(false);
  o.Certificados().SetSenha("senha-cert");
  o.Arquivos().SetPathSalvar("/tmp/x");
  o.Arquivos().SetSepararPorAno(true);
  o.Arquivos().SetSepararPorDia(true);
  o.Arquivos().SetPathNFe("/tmp/notas");
  o.Arquivos().OrdenacaoPath().Add().Item = opIE;
  o.RespTec().SetIdCSRT(3);
  o.RespTec().SetCSRT("TOKEN-CSRT");

  TDUDeNFe copia;
  copia.Configuracoes().Assign(o);
  const TConfiguracoesNFe& c = copia.Configuracoes();
  // IdCSC travels in its stored, padded form "000007".
  EXPECT_EQ(c.Geral().IdCSC(), "000007");
  EXPECT_EQ(c.Geral().CSC(), "CSC-DA-LOJA");
  EXPECT_TRUE(c.Geral().IdentarXML());
  EXPECT_EQ(c.Geral().VersaoQRCode(), TpcnVersaoQrCode::veqr300);
  // The copied state MG yields code 31 on the copy.
  EXPECT_EQ(c.WebServices().UFCodigo(), 31);
  EXPECT_EQ(c.WebServices().Params(), std::vector<std::string>{"[X]"});
  EXPECT_EQ(c.Certificados().Senha(), "senha-cert");
  // The password, proxy password, CA file and server check reach the copy's TDFeSSL, not just its
  // settings object.
  EXPECT_EQ(copia.SSL().Senha(), "senha-cert");
  EXPECT_EQ(copia.SSL().ProxyPass(), "senha-proxy");
  EXPECT_EQ(copia.SSL().ArquivoCA(), "/tmp/ca.pem");
  EXPECT_FALSE(copia.SSL().VerificarCertificadoServidor());
  EXPECT_EQ(c.Arquivos().PathSalvar(), "/tmp/x/");
  EXPECT_TRUE(c.Arquivos().SepararPorAno());
  EXPECT_TRUE(c.Arquivos().SepararPorDia());
  EXPECT_EQ(c.Arquivos().PathNFe(), "/tmp/notas");
  // The path order list is copied item by item, including the one opIE entry.
  ASSERT_EQ(c.Arquivos().OrdenacaoPath().Count(), 1);
  EXPECT_EQ(c.Arquivos().OrdenacaoPath().Items(0).Item, opIE);
  EXPECT_EQ(c.RespTec().CSRT(), "TOKEN-CSRT");
}

// GravarIni leaves out the CSC, the certificate and proxy passwords, and the CSRT. It writes the
// PFX bytes as Base64.
TEST(Configuracoes, TheIniFormHoldsNoSecretAndReadsBack) {
  TConfiguracoesNFe conf;
  conf.Geral().SetSSLCryptLib(cryOpenSSL);
  conf.Geral().SetIdCSC("2");
  conf.Geral().SetCSC("CSC-SECRETO-123");
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  conf.WebServices().SetUF("RS");
  conf.WebServices().SetAmbiente(TDUDeTipoAmbiente::taProducao);
  conf.WebServices().SetTimeOut(20000);
  conf.WebServices().TimeZoneConf().SetModoDeteccao(tzManual);
  conf.WebServices().TimeZoneConf().SetTimeZoneStr("-03:00");
  conf.WebServices().SetProxyHost("proxy.local");
  conf.WebServices().SetProxyPass("PROXY-SECRETO");
  conf.Certificados().SetSenha("CERT-SECRETO");
  conf.Certificados().SetDadosPFX(std::string("\x30\x82\x00\x01", 4));
  conf.Arquivos().SetPathSalvar("/srv/nfce/docs");
  conf.Arquivos().SetSepararPorMes(true);
  conf.RespTec().SetIdCSRT(1);
  conf.RespTec().SetCSRT("CSRT-SECRETO");

  TDUDeIni ini;
  conf.GravarIni(ini);
  const std::string texto = ini.Texto();
  // None of the four secret values may appear anywhere in the INI text.
  for (const char* segredo : {"CSC-SECRETO-123", "PROXY-SECRETO", "CERT-SECRETO", "CSRT-SECRETO"}) {
    EXPECT_EQ(texto.find(segredo), std::string::npos) << segredo;
  }
  // The secret keys are absent from every section where they might have been written.
  for (const char* chave : {"Senha", "CSC", "CSRT"}) {
    for (const char* secao : {"DFe", "Proxy", "NFe"}) {
      EXPECT_FALSE(ini.ValorExiste(secao, chave)) << secao << chave;
    }
  }
  // IdCSC is written in its padded form, "000002".
  EXPECT_EQ(ini.LerTexto("NFe", "IdCSC"), "000002");
  EXPECT_EQ(ini.LerTexto("DFe", "DadosPFX"), base::EncodeBase64(std::string("\x30\x82\x00\x01", 4)));

  // A fresh object reads back every written field. The CSC it never got stays empty.
  TConfiguracoesNFe lida;
  lida.LerIni(ini);
  EXPECT_EQ(lida.Geral().SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(lida.Geral().ModeloDF(), TpcnModeloDF::moNFCe);
  EXPECT_EQ(lida.WebServices().UF(), "RS");
  EXPECT_EQ(lida.WebServices().Ambiente(), TDUDeTipoAmbiente::taProducao);
  EXPECT_EQ(lida.WebServices().TimeZoneConf().TimeZoneStr(), "-03:00");
  EXPECT_EQ(lida.Certificados().DadosPFX(), conf.Certificados().DadosPFX());
  EXPECT_EQ(lida.Arquivos().PathSalvar(), "/srv/nfce/docs/");
  EXPECT_TRUE(lida.Geral().CSC().empty());
  // Writing what was read gives the same text, so the write and read forms match field for field.
  TDUDeIni denovo;
  lida.GravarIni(denovo);
  EXPECT_EQ(denovo.Texto(), texto);

  // Reading takes the current values as defaults: the secrets set at run time stay.
  conf.LerIni(ini);
  EXPECT_EQ(conf.Geral().CSC(), "CSC-SECRETO-123");
  EXPECT_EQ(conf.Certificados().Senha(), "CERT-SECRETO");
}

// Every field is named once for the copy and both ways of the INI form: settings with
// no value at its default write a file in which every key differs from the defaults',
// a fresh object reads it back whole, and a copy writes the same file.
TEST(Configuracoes, EveryFieldIsCopiedWrittenAndReadBack) {
  // Each setting below is moved off its default, so a field that is missed on write, read or copy
  // shows up as a differing key.
  TConfiguracoesNFe conf;
  auto& geral = conf.Geral();
  geral.SetSSLLib(libOpenSSL);
  geral.SetFormaEmissao(TDUDeTipoEmissao::teContingencia);
  geral.SetSalvar(false);
  geral.SetExibirErroSchema(false);
  geral.SetFormatoAlerta("%TAG%: %MSG%");
  geral.SetRetirarAcentos(false);
  geral.SetRetirarEspacos(false);
  geral.SetIdentarXML(true);
  geral.SetValidarDigest(false);
  geral.SetIdCSC("7");
  geral.SetModeloDF(TpcnModeloDF::moNFCe);
  geral.SetVersaoDF(TpcnVersaoDF::ve310);
  geral.SetAtualizarXMLCancelado(true);
  geral.SetVersaoQRCode(TpcnVersaoQrCode::veqr300);
  geral.SetCamposFatObrigatorios(false);
  geral.SetForcarGerarTagRejeicao938(TForcarGeracaoTag::fgtSempre);
  geral.SetForcarGerarTagRejeicao906(TForcarGeracaoTag::fgtSomenteProducao);
  auto& ws = conf.WebServices();
  ws.SetUF("RS");
  ws.TimeZoneConf().SetModoDeteccao(tzManual);
  ws.TimeZoneConf().SetTimeZoneStr("-03:00");
  ws.SetProxyHost("proxy.local");
  ws.SetProxyPort("3128");
  ws.SetProxyUser("caixa");
  ws.SetAmbiente(TDUDeTipoAmbiente::taProducao);
  ws.SetSalvar(true);
  ws.SetTimeOut(20000);
  ws.SetTimeOutPorThread(true);
  ws.SetVisualizar(true);
  ws.SetAjustaAguardaConsultaRet(true);
  ws.SetAguardarConsultaRet(3000);
  ws.SetIntervaloTentativas(2000);
  ws.SetTentativas(7);
  ws.SetSSLType(LT_TLSv1_1);
  ws.SetQuebradeLinha(";");
  auto& cert = conf.Certificados();
  cert.SetURLPFX("https://certificados.local/empresa.pfx");
  cert.SetArquivoPFX("/srv/nfce/empresa.pfx");
  cert.SetDadosPFX(std::string("\x30\x82\x00\x01", 4));
  cert.SetNumeroSerie("ab 12");
  cert.SetVerificarValidade(false);
  auto& arq = conf.Arquivos();
  arq.SetPathSalvar("/srv/nfce/docs");
  arq.SetPathSchemas("/srv/nfce/schemas");
  arq.SetIniServicos("/srv/nfce/servicos.ini");
  arq.SetSalvar(false);
  arq.SetAdicionarLiteral(true);
  arq.SetSepararPorCNPJ(true);
  arq.SetSepararPorIE(true);
  arq.SetSepararPorModelo(true);
  arq.SetSepararPorAno(true);
  arq.SetSepararPorDia(true);
  arq.DownloadDFe().PathDownload = "/srv/nfce/download";
  arq.DownloadDFe().SepararPorNome = true;
  arq.SetSalvarEvento(true);
  arq.SetSalvarApenasNFeProcessadas(true);
  arq.SetEmissaoPathNFe(true);
  arq.SetNormatizarMunicipios(true);
  arq.SetPathNFe("/srv/nfce/nfe");
  arq.SetPathInu("/srv/nfce/inu");
  arq.SetPathEvento("/srv/nfce/evento");
  arq.SetPathArquivoMunicipios("/srv/nfce/municipios");
  conf.RespTec().SetIdCSRT(5);

  // Written next to a default object's INI, the file must have the same sections and keys but a
  // different value under every key.
  TDUDeIni ini, padrao;
  conf.GravarIni(ini);
  TConfiguracoesNFe().GravarIni(padrao);
  ASSERT_EQ(ini.Secoes(), padrao.Secoes());
  for (const std::string& secao : padrao.Secoes()) {
    ASSERT_EQ(ini.Chaves(secao), padrao.Chaves(secao)) << secao;
    for (const std::string& chave : padrao.Chaves(secao))
      EXPECT_NE(ini.LerTexto(secao, chave), padrao.LerTexto(secao, chave)) << secao << "." << chave;
  }

  // A fresh object reading that file must write it back byte for byte.
  TConfiguracoesNFe lida;
  lida.LerIni(ini);
  TDUDeIni relida;
  lida.GravarIni(relida);
  EXPECT_EQ(relida.Texto(), ini.Texto());

  // Assign into a fresh object must produce the same file as well.
  TConfiguracoesNFe copia;
  copia.Assign(conf);
  TDUDeIni copiada;
  copia.GravarIni(copiada);
  EXPECT_EQ(copiada.Texto(), ini.Texto());
}

TEST(Configuracoes, AnOlderFileWithPasswordsIsStillRead) {
  // With a key the passwords were scrambled with it; without one the certificate's was
  // plain Base64 and the proxy's was scrambled with the proxy host.
  for (const std::string chave : {"chave-do-ini", ""}) {
    // SCOPED_TRACE labels failures with the key, so the keyed run and the empty-key run can be
    // told apart.
    SCOPED_TRACE(chave);
    TDUDeIni ini;
    // The certificate password is scrambled with the key and then Base64-encoded. With an empty
    // key this is the plain Base64 form.
    ini.GravarTexto("DFe", "Senha", base::EncodeBase64(DUDeDFeSSLTexto::Embaralhar("senha-cert", chave)));
    ini.GravarTexto("Proxy", "Servidor", "proxy.local");
    // The proxy password is scrambled with the key, or with the proxy host when there is no key.
    ini.GravarTexto("Proxy", "Senha", base::EncodeBase64(DUDeDFeSSLTexto::Embaralhar(
                                          "senha-proxy", chave.empty() ? std::string("proxy.local") : chave)));
    // CSC and CSRT written in plain text are still taken in on reading.
    ini.GravarTexto("NFe", "CSC", "CSC-ANTIGO");
    ini.GravarTexto("NFe", "CSRT", "CSRT-ANTIGO");

    TDUDeNFe nfe;
    TConfiguracoesNFe& conf = nfe.Configuracoes();
    // The key must be set before LerIni, since reading unscrambles the passwords with it.
    conf.SetChaveCryptINI(chave);
    conf.LerIni(ini);
    EXPECT_EQ(conf.Certificados().Senha(), "senha-cert");
    // The passwords that were read are passed on to the front as well.
    EXPECT_EQ(nfe.SSL().Senha(), "senha-cert");
    EXPECT_EQ(conf.WebServices().ProxyPass(), "senha-proxy");
    EXPECT_EQ(nfe.SSL().ProxyPass(), "senha-proxy");
    EXPECT_EQ(conf.Geral().CSC(), "CSC-ANTIGO");
    EXPECT_EQ(conf.RespTec().CSRT(), "CSRT-ANTIGO");
  }
}

// An Ambiente of "7" is not a valid environment.
TEST(Configuracoes, AnInvalidEnvironmentFailsOnlyWhenAsked) {
  TDUDeIni ini;
  ini.GravarTexto("NFe", "Ambiente", "7");
  TConfiguracoesNFe conf;
  // By default an unreadable value leaves the current environment, homologation, in place.
  conf.LerIni(ini);
  EXPECT_EQ(conf.WebServices().Ambiente(), TDUDeTipoAmbiente::taHomologacao);
  try {
    // With the second argument true, the same file raises EConvertError naming the value and the
    // type.
    conf.LerIni(ini, true);
    ADD_FAILURE() << "nothing was raised";
  } catch (const base::EConvertError& e) {
    EXPECT_EQ(e.Message(), "7 não é valor válido para TDUDeTipoAmbiente");
  }
}

}  // namespace
