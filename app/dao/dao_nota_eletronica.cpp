#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "app/dao/dao_base.h"
#include "app/dao/daos.h"
#include "base/base64.h"
#include "base/system.h"
#include "base/text.h"

namespace app {
namespace {

// The Base64 table of the stored content: 0..63 for the alphabet, kPular for what
// lies between its MIME lines, kInvalido for everything else.
constexpr unsigned char kPular = 64, kInvalido = 255;

// Whether the bytes are UTF-8: runs of ASCII, nearly all of an XML, are passed
// over eight bytes at a time, and each other sequence is checked by the base rule.
bool Utf8Valido(std::string_view s) {
  constexpr std::uint64_t kAltos = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8) {
      std::uint64_t palavra;
      std::memcpy(&palavra, s.data() + i, 8);
      if ((palavra & kAltos) == 0) {
        i += 8;
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) {
        i += static_cast<std::size_t>(std::countr_zero(palavra & kAltos)) / 8;
      }
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > s.size() - i || !base::IsValidUtf8(s.substr(i, len))) return false;
    i += len;
  }
  return true;
}

constexpr const char* kColunas =
    "select idEmpresa, rp, serie, numeroNota, dataEmissao, valorTotal, chaveEletronica, situacao,";

class TOstrelDAONotaEletronica : public TOstrelDAOBase<TOstrelModeloNotaEletronica>,
                                 public IOstrelDAONotaEletronica {
 public:
  using TOstrelDAOBase::TOstrelDAOBase;

  IOstrelDAONotaEletronica& IdEmpresa(const std::string& value) override {
    FIdEmpresa = value;
    return *this;
  }

  std::unique_ptr<TOstrelListaNotas> ListarPorPeriodo(base::TDateTime inicio, base::TDateTime fim) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"));
    return AbrirPeriodo(inicio, fim);
  }

  std::unique_ptr<TOstrelListaNotas> ListarAutorizadasContingencia(base::TDateTime inicio,
                                                                   base::TDateTime fim) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and situacao = 'AUTORIZADA'")
        .SQL("and chaveContingencia is not null")
        .SQL("and chaveContingencia <> ''");
    return AbrirPeriodo(inicio, fim);
  }

  std::unique_ptr<TOstrelListaNotas> ListarAutorizadas(base::TDateTime inicio, base::TDateTime fim) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and situacao = 'AUTORIZADA'");
    return AbrirPeriodo(inicio, fim);
  }

  std::unique_ptr<TOstrelListaNotas> ListarPendentesContingencia(TNFCeAmbiente ambiente, base::TDateTime inicio,
                                                                 base::TDateTime fim) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio, pathXmlContingencia, protocolo")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and ambiente = :ambiente")
        .SQL("and formaEmissao = 'OFFLINE'")
        .SQL("and situacao in ('CONTINGENCIA', 'ERRO')")
        .ParamAsString("ambiente", AmbienteToStr(ambiente));
    return AbrirPeriodo(inicio, fim);
  }

  void AtualizarAutorizada(const std::string& chave_registro, const std::string& chave_autorizada, int status,
                           const std::string& protocolo, const std::string& path_xml) override {
    Query()
        .SQL("update nfce_notaeletronica")
        .SQL("set situacao = :situacao, status = :status, chaveEletronica = :chaveAutorizada,")
        .SQL("  protocolo = coalesce(nullif(:protocolo, ''), protocolo),")
        .SQL("  pathXml = coalesce(nullif(:pathXml, ''), pathXml),")
        .SQL("  erro = null, dataErro = null")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveRegistro")
        .ParamAsString("situacao", SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica::snAutorizada))
        .ParamAsInteger("status", status)
        .ParamAsString("chaveAutorizada", chave_autorizada)
        .ParamAsString("protocolo", protocolo)
        .ParamAsString("pathXml", path_xml)
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveRegistro", chave_registro)
        .ExecSQL();
  }

  std::unique_ptr<TOstrelListaNotas> ListarPorFaixa(TNFCeAmbiente ambiente, const std::string& serie,
                                                     int numero_inicial, int numero_final) override {
    Query()
        .SQL(kColunas)
        .SQL("  ambiente, chaveContingencia, pathXml, pathXmlEnvio, pathXmlContingencia, protocolo, formaEmissao")
        .SQL("from nfce_notaeletronica")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and ambiente = :ambiente")
        .SQL("and serie = :serie")
        .SQL("and numeroNota between :numeroInicial and :numeroFinal")
        .SQL("order by numeroNota")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("ambiente", AmbienteToStr(ambiente))
        .ParamAsString("serie", serie)
        .ParamAsInteger("numeroInicial", numero_inicial)
        .ParamAsInteger("numeroFinal", numero_final);
    return AbrirLista();
  }

  void InutilizarFaixa(TNFCeAmbiente ambiente, const std::string& serie, int numero_inicial, int numero_final,
                       const std::string& protocolo, const std::string& path_xml) override {
    Query()
        .SQL("update nfce_notaeletronica")
        .SQL("set situacao = :situacao, protocolo = :protocolo, pathXml = :pathXml,")
        .SQL("  erro = null, dataErro = null")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and ambiente = :ambiente")
        .SQL("and serie = :serie")
        .SQL("and numeroNota between :numeroInicial and :numeroFinal")
        .ParamAsString("situacao", SituacaoNotaEletronicaToStr(TNFCeSituacaoNotaEletronica::snInutilizada))
        .ParamAsString("protocolo", protocolo)
        .ParamAsString("pathXml", path_xml)
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("ambiente", AmbienteToStr(ambiente))
        .ParamAsString("serie", serie)
        .ParamAsInteger("numeroInicial", numero_inicial)
        .ParamAsInteger("numeroFinal", numero_final)
        .ExecSQL();
  }

  void MarcarIntegrada(TNFCeAmbiente ambiente, const std::string& chave) override {
    Query()
        .SQL("update nfce_notaeletronica set Integrado = 1")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveEletronica")
        .SQL("and ambiente = :ambiente")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave)
        .ParamAsString("ambiente", AmbienteToStr(ambiente))
        .ExecSQL();
  }

  void Inserir(const TOstrelModeloNotaEletronica& nota) override {
    Query()
        .SQL("insert into nfce_notaeletronica (")
        .SQL("  Id, IdEmpresa, Ambiente, RP, Serie, NumeroNota, dataEmissao, ValorTotal,")
        .SQL("  FormaEmissao, Situacao, ChaveEletronica, Status, Protocolo, PathXml, Integrado)")
        .SQL("values (")
        .SQL("  :id, :idEmpresa, :ambiente, :rp, :serie, :numeroNota, :dataEmissao, :valorTotal,")
        .SQL("  :formaEmissao, :situacao, :chaveEletronica, :status, :protocolo, :pathXml, 0)")
        .ParamAsString("id", base::NewGuidText())
        .ParamAsString("idEmpresa", nota.IdEmpresa)
        .ParamAsString("ambiente", AmbienteToStr(nota.Ambiente))
        .ParamAsString("rp", nota.NumeroRP)
        .ParamAsString("serie", nota.Serie)
        .ParamAsFloat("numeroNota", nota.NumeroNota)
        .ParamAsDateTime("dataEmissao", nota.DataEmissao)
        .ParamAsFloat("valorTotal", nota.ValorTotal)
        .ParamAsString("formaEmissao", nota.FormaEmissao)
        .ParamAsString("situacao", SituacaoNotaEletronicaToStr(nota.Situacao))
        .ParamAsString("chaveEletronica", nota.ChaveEletronica)
        .ParamAsInteger("status", nota.Status)
        .ParamAsString("protocolo", nota.Protocolo)
        .ParamAsString("pathXml", nota.PathXml)
        .ExecSQL();
  }

  std::string XmlPorChave(const std::string& chave) override {
    std::string xml = ConteudoDecodificado(chave, true);
    // This program stores UTF-8; an emitter that wrote the ANSI code page left
    // bytes that are not UTF-8, and only those are read as Windows-1252.
    if (!Utf8Valido(xml)) xml = base::DecodeUtf8OrCp1252(xml);
    return xml;
  }

  std::optional<std::string> XmlStreamPorChave(const std::string& chave) override {
    std::string xml = ConteudoDecodificado(chave, true);
    const bool em_branco =
        std::none_of(xml.begin(), xml.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
    if (em_branco) return std::nullopt;
    // A document that declares another encoding is read by its declaration:
    // converted to UTF-8 under it, it would say one thing and hold another. Its
    // stored bytes go out as they are.
    if (DeclaraOutraCodificacao(xml)) return ConteudoDecodificado(chave, false);
    if (!Utf8Valido(xml)) xml = base::DecodeUtf8OrCp1252(xml);
    return xml;
  }

 protected:
  std::unique_ptr<TOstrelModeloNotaEletronica> DataSetToObject(db::ResultSet& rows) override {
    if (rows.IsEmpty()) return nullptr;
    auto n = std::make_unique<TOstrelModeloNotaEletronica>();
    n->IdEmpresa = rows.FieldByName("IdEmpresa").AsString();
    n->NumeroRP = rows.FieldByName("RP").AsString();
    n->Serie = rows.FieldByName("Serie").AsString();
    n->ChaveEletronica = rows.FieldByName("ChaveEletronica").AsString();
    n->ChaveContingencia = rows.FieldByName("ChaveContingencia").AsString();
    n->PathXml = rows.FieldByName("PathXml").AsString();
    n->PathXmlEnvio = rows.FieldByName("PathXmlEnvio").AsString();
    n->NumeroNota = rows.FieldByName("NumeroNota").AsFloat();
    n->ValorTotal = rows.FieldByName("ValorTotal").AsFloat();
    n->DataEmissao = rows.FieldByName("DataEmissao").AsDateTime();
    StrToSituacaoNotaEletronica(n->Situacao, rows.FieldByName("Situacao").AsString());
    n->Ambiente = StrToAmbiente(rows.FieldByName("Ambiente").AsString());
    if (rows.HasField("PathXmlContingencia"))
      n->PathXmlContingencia = rows.FieldByName("PathXmlContingencia").AsString();
    if (rows.HasField("Protocolo")) n->Protocolo = rows.FieldByName("Protocolo").AsString();
    if (rows.HasField("FormaEmissao")) n->FormaEmissao = rows.FieldByName("FormaEmissao").AsString();
    return n;
  }

 private:
  // The two date lines, the order, and the period as whole days.
  std::unique_ptr<TOstrelListaNotas> AbrirPeriodo(base::TDateTime inicio, base::TDateTime fim) {
    Query()
        .SQL("and " + Momento("dataEmissao") + " >= " + Momento(":dataInicio"))
        .SQL("and " + Momento("dataEmissao") + " <= " + Momento(":dataFim"))
        .SQL("order by numeroNota")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsDateTime("dataInicio", base::DateOf(inicio))
        .ParamAsDateTime("dataFim", base::EndOfTheDay(fim));
    return AbrirLista();
  }

  // The stored content's bytes, the XML's own line breaks dropped unless
  // `sem_quebras` is false; empty when nothing is stored.
  std::string ConteudoDecodificado(const std::string& chave, bool sem_quebras) {
    Query()
        .SQL("select xmlContent64 from nfce_notaeletronica_content")
        .SQL("where " + MesmoId("idEmpresa", ":idEmpresa"))
        .SQL("and chaveEletronica = :chaveEletronica")
        .ParamAsString("idEmpresa", FIdEmpresa)
        .ParamAsString("chaveEletronica", chave);
    auto rows = Query().Open();
    if (rows->IsEmpty()) return {};
    rows->First();
    std::string bytes;
    if (!DecodificarConteudoXml(rows->FieldByName("xmlContent64").AsString(), sem_quebras, bytes))
      throw base::EConvertError("Não foi possível decodificar o XML armazenado da chave " + chave +
                                ": o conteúdo não está em Base64.");
    return bytes;
  }

  std::string FIdEmpresa;
};

}  // namespace

bool DecodificarConteudoXml(std::string_view base64, bool sem_quebras, std::string& out) {
  static constexpr auto tabela = [] {
    std::array<unsigned char, 256> t{};
    t.fill(kInvalido);
    constexpr char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alfabeto[i])] = static_cast<unsigned char>(i);
    for (unsigned char c : {'\r', '\n', ' ', '\t'}) t[c] = kPular;
    return t;
  }();

  std::string bytes(base64.size() / 4 * 3 + 3, '\0');
  char* o = bytes.data();
  // Each byte is written, and the cursor moves past it unless it is a line break
  // that is to be dropped: no branch per byte.
  const auto emitir = [&](unsigned v) {
    const char c = static_cast<char>(v & 0xFF);
    *o = c;
    o += !sem_quebras || (c != '\r' && c != '\n');
  };
  const auto* p = reinterpret_cast<const unsigned char*>(base64.data());
  const auto* const fim = p + base64.size();
  std::uint32_t acc = 0;
  int n = 0, pad = 0;
  while (p < fim) {
    // Whole groups of four between line ends, the bulk of the text, go at once.
    if (n == 0) {
      while (fim - p >= 4) {
        const unsigned a = tabela[p[0]], b = tabela[p[1]], c = tabela[p[2]], d = tabela[p[3]];
        if ((a | b | c | d) >= 64) break;
        const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
        const auto b0 = static_cast<char>(v >> 16), b1 = static_cast<char>(v >> 8), b2 = static_cast<char>(v);
        // Line breaks are rare: the three bytes go out at once unless one is.
        if (sem_quebras && (b0 == '\r' || b0 == '\n' || b1 == '\r' || b1 == '\n' || b2 == '\r' || b2 == '\n')) {
          emitir(v >> 16);
          emitir(v >> 8);
          emitir(v);
        } else {
          o[0] = b0;
          o[1] = b1;
          o[2] = b2;
          o += 3;
        }
        p += 4;
      }
      if (p == fim) break;
    }
    const unsigned char c = *p++;
    const unsigned char v = tabela[c];
    if (v < 64) {
      if (pad) return false;  // data after the padding
      acc = (acc << 6) | v;
      if (++n == 4) {
        emitir(acc >> 16);
        emitir(acc >> 8);
        emitir(acc);
        acc = 0;
        n = 0;
      }
    } else if (v == kPular) {
      continue;
    } else if (c == '=' && n >= 2 && n + pad < 4) {
      ++pad;
    } else {
      return false;
    }
  }
  if (pad && n + pad != 4) return false;
  if (n == 1) return false;
  if (n == 2) emitir(acc >> 4);
  if (n == 3) {
    emitir(acc >> 10);
    emitir(acc >> 2);
  }
  bytes.resize(static_cast<std::size_t>(o - bytes.data()));
  out = std::move(bytes);
  return true;
}

bool DeclaraOutraCodificacao(std::string_view xml) {
  if (xml.size() >= 2 && ((xml[0] == '\xFF' && xml[1] == '\xFE') || (xml[0] == '\xFE' && xml[1] == '\xFF')))
    return true;  // a UTF-16 byte-order mark
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") return false;
  std::size_t i = 0;
  while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\t' || xml[i] == '\r' || xml[i] == '\n')) ++i;
  if (xml.substr(i, 5) != "<?xml") return false;
  const std::size_t fim = xml.find("?>", i);
  if (fim == std::string_view::npos) return false;
  const std::string_view declaracao = xml.substr(i + 5, fim - i - 5);
  const std::size_t atributo = declaracao.find("encoding");
  if (atributo == std::string_view::npos) return false;
  std::size_t p = atributo + 8;
  const auto espacos = [&] {
    while (p < declaracao.size() && (declaracao[p] == ' ' || declaracao[p] == '\t' || declaracao[p] == '\r' ||
                                     declaracao[p] == '\n'))
      ++p;
  };
  espacos();
  if (p >= declaracao.size() || declaracao[p] != '=') return false;
  ++p;
  espacos();
  if (p >= declaracao.size() || (declaracao[p] != '"' && declaracao[p] != '\'')) return false;
  const char aspa = declaracao[p++];
  const std::size_t fecha = declaracao.find(aspa, p);
  if (fecha == std::string_view::npos) return false;
  const std::string_view nome = declaracao.substr(p, fecha - p);
  return !base::SameText(nome, "UTF-8") && !base::SameText(nome, "UTF8");
}

std::shared_ptr<IOstrelDAONotaEletronica> NewOstrelDAONotaEletronica(std::shared_ptr<IOstrelComponents> components) {
  return std::make_shared<TOstrelDAONotaEletronica>(std::move(components));
}

}  // namespace app
