#pragma once
// The fake SEFAZ's insides, shared by its request side (fake_sefaz.cpp) and its answer
// side (fake_sefaz_respostas.cpp): the state it keeps, the XML helpers over libxml2 and
// the answer builders.
#include <libxml/tree.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dfe_ssl/dfe_ssl.h"
#include "support/fake_sefaz.h"

namespace fakesefaz {

// ---- XML

struct LiberarDoc {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, LiberarDoc>;

inline constexpr const char* kNamespaceSoap = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";

Doc Ler(std::string_view xml);  // raises base::Exception when the text does not parse
bool Nome(xmlNodePtr no, const char* local, const char* ns = nullptr);
xmlNodePtr Filho(xmlNodePtr no, const char* local);
std::vector<xmlNodePtr> Filhos(xmlNodePtr no, const char* local = nullptr);
std::vector<xmlNodePtr> Descendentes(xmlNodePtr no, const char* local);
std::string Texto(xmlNodePtr no);                         // trimmed content; empty for a missing node
std::string TextoDe(xmlNodePtr no, const char* caminho);  // children "a/b/c"
std::string Atributo(xmlNodePtr no, const char* nome);
// The element as a document of its own (the namespaces it uses declared on its root).
Doc Copiar(xmlNodePtr no);
std::string Serializar(xmlNodePtr no);
std::string Elemento(const std::string& nome, const std::string& texto);  // <nome>texto</nome>, escaped
std::string Elemento(const std::string& nome, int valor);
std::string SemDeclaracao(std::string_view xml);

// ---- what the fake remembers

struct NotaConhecida {
  std::string chave;
  std::string nfe;                           // the signed NFe, as a document of its own
  std::string protNFe;                       // empty when only events are known
  int situacao = 0;                          // the consultation's cStat
  std::vector<std::string> eventos;          // procEventoNFe
  std::set<std::string> eventosRegistrados;  // tpEvento + "|" + nSeqEvento
};

struct NotaDoLote {
  std::string chave, digVal, nfe;
};

struct Recibo {
  std::vector<NotaDoLote> notas;
  int cStatProtocolo = 0;
  std::string xMotivoProtocolo;
  std::vector<std::string> protocolos;  // once processed
};

struct Linha {
  Caso caso;
  int usos = 0;
};

// What one answer is built from.
struct Contexto {
  Servico servico;
  std::string uf;
  std::string modelo;
  char ambiente;
  xmlNodePtr mensagem;  // the request's message root
  const Resposta& resposta;
};

struct FakeSefaz::Estado {
  explicit Estado(Opcoes o);

  Opcoes opcoes;
  // Held for the whole handling of a request and by every public call.
  mutable std::mutex trava;
  std::vector<Linha> roteiro;
  std::vector<Pedido> pedidos;
  mutable std::condition_variable novoPedido;
  std::map<std::string, NotaConhecida> notas;
  std::map<std::string, Recibo> recibos;
  std::set<std::string> inutilizacoes;
  // The shipped services table with its addresses at the fake, and its sections:
  // the addresses of each and where it delegates.
  struct Endereco {
    Servico servico;
    int versao;  // 400 for "_4.00"
    std::string url;
  };
  struct Secao {
    std::vector<Endereco> enderecos;
    std::string usar;
  };
  std::string tabela;
  std::map<std::string, Secao> secoes;
  std::int64_t sequencia = 0;
  // The project's verifier, and the signer of the fake's own events (made on first use).
  std::unique_ptr<TDFeSSL> verificador;
  std::unique_ptr<TDFeSSL> assinador;
  // Last, so that it stops (and no handler runs any more) before the rest goes.
  testsrv::Servidor servidor;

  std::string Agora() const;
  std::string NovoProtocolo(char ambiente, const std::string& uf);
  std::string NovoRecibo(char ambiente, const std::string& uf);
  TDFeSSL& Verificador();
  TDFeSSL& Assinador();

  // The answer message of the request (Resposta::mensagem aside), updating what the
  // fake remembers.
  std::string Responder(const Contexto& c);
  std::string ResponderAutorizacao(const Contexto& c);
  std::string ResponderRetAutorizacao(const Contexto& c);
  std::string ResponderConsulta(const Contexto& c);
  std::string ResponderInutilizacao(const Contexto& c);
  std::string ResponderStatus(const Contexto& c);
  std::string ResponderEvento(const Contexto& c);
  std::string ResponderDistribuicao(const Contexto& c);
  std::string ResponderCadastro(const Contexto& c);
  std::string ResponderCsc(const Contexto& c);

  std::string ProtNFe(char ambiente, const std::string& chave, const std::string& digVal, int cStat,
                      const std::string& xMotivo, const std::string& uf);
  void Lembrar(const NotaDoLote& nota, const std::string& protNFe, int cStat);
  std::string EventoAssinado(char ambiente, const std::string& chave, const Evento& evento);
  std::string RetEvento(char ambiente, const std::string& uf, const std::string& chave, const std::string& tpEvento,
                        int nSeqEvento, int cStat, const std::string& xMotivo, std::string* nProt);
  std::string ProcEvento(char ambiente, const std::string& uf, const std::string& chave, const Evento& evento);
  std::string ProcNFe(const std::string& chave) const;
  std::string ResNFe(const std::string& chave, int cSitNFe);
  std::string ResEvento(const std::string& chave, const Evento& evento);
};

// ---- fixed data

// The IBGE code of a state abbreviation; 91 for "AN".
int CodigoUF(const std::string& uf);
char CodigoAmbiente(char ambiente);  // 'P' -> '1', else '2'
// The usual xMotivo of a code, as SEFAZ writes it.
std::string Motivo(Servico servico, int cStat);
std::string DescricaoEvento(const std::string& tpEvento);
// The access key in the text: from its first pair of digits on.
std::string SemPrefixo(const std::string& id);
std::string Gzip(std::string_view dados);
std::string Gunzip(std::string_view dados);
// The message with its elements of the NF-e namespace written "ns2:..." (signed
// documents inside it keep their form, or their signatures would break).
std::string ComPrefixoNs2(const std::string& mensagem);

}  // namespace fakesefaz
