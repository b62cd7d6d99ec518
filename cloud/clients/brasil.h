/*
 * Declares the clients of the master-data domain and one object that holds a client of each kind.
 * TVelmoraClientBrasilCadastro is a template that gives the tax, item and debit/credit-type
 * clients their include, change, delete, find and list calls. The subclass constructors differ
 * only in the company path format and the list name they pass. Every client derives from
 * TVelmoraClientPadrao, which supplies request preparation, body serialisation, execution and
 * response parsing. TVelmoraClientBrasil keeps a reference to the root client and one unique_ptr
 * per sub-client, and it cannot be copied.
 */
#pragma once
// The master-data domain of the cloud service ("velmora_brasil/v1/..."): companies
// with their certificate and logo, taxes, items, debit/credit types, fiscal rules,
// product parameters, system users and the account log. Every request carries the
// NFS-e environment and the token.
#include <filesystem>
#include <memory>
#include <string>

#include "cloud/client_padrao.h"
#include "cloud/clients/brasil_conta.h"
#include "cloud/data_packet.h"
#include "cloud/models/cadastro.h"
#include "cloud/models/conta.h"
#include "cloud/models/empresa.h"
#include "cloud/models/nota_eletronica.h"

using TVelmoraListaEmpresas = base::OwningList<TVelmoraModeloEmpresa>;
inline constexpr TVelmoraNomeLista kListaDeEmpresas{"empresas", "as", false};

// Company requests go to full addresses built from the base URL; the company id comes
// from the argument or the model, never from the root client.
class TVelmoraClientBrasilEmpresa : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientBrasilEmpresa(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  std::unique_ptr<TVelmoraModeloEmpresa> Consultar(const std::string& id);
  void Alterar(const TVelmoraModeloEmpresa& empresa);
  // Stores the id the service gave into empresa._id.
  void Incluir(TVelmoraModeloEmpresa& empresa);
  void EnviarCertificado(const std::string& id_empresa, const std::filesystem::path& arquivo_certificado,
                         const std::string& senha);
  void EnviarLogoTipo(const std::string& id_empresa, const std::filesystem::path& arquivo_logo);
  std::unique_ptr<TVelmoraModeloInfoCertificado> InfoCertificado(const std::string& id_empresa);
  TVelmoraListaEmpresas ListAll();
  TVelmoraListaEmpresas ListNFSe();

 private:
  std::string Address(const std::string& path) const;
  // This path has no %s to fill, unlike the register paths below, so the company id is never part
  // of it.
  std::string EmpresaAddress() const { return Address("velmora_brasil/v1/empresa"); }
  std::string CertificadoAddress(const std::string& id_empresa) const;
  // Takes a full address rather than a resource path, to match Address.
  TGBRequest& PrepareAt(const char* method, const std::string& address);
};

class TVelmoraClientBrasilUsuarioSistema : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientBrasilUsuarioSistema(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  // Tries the "velmora_brasil" path, and after a 404 the "dorvek" one.
  void Gravar(const TVelmoraModeloUsuarioSistema& usuario);
  TVelmoraListaEmpresas ListarEmpresas();
};

// The five operations every plain register shares, on its own path.
template <typename T>
class TVelmoraClientBrasilCadastro : public TVelmoraClientPadrao {
 public:
  // path_format_ is kept as a raw pointer, so the text it points to must outlive the client. The
  // subclasses below pass string literals.
  TVelmoraClientBrasilCadastro(TVelmoraClient& parent, const char* path_format, TVelmoraNomeLista nome)
      : TVelmoraClientPadrao(parent), path_format_(path_format), nome_(nome) {}

  void Incluir(const T& value) {
    // Posts to the collection path with no id. Because value is const, no id returned by the
    // service is stored back, unlike TVelmoraClientBrasilEmpresa::Incluir.
    Send("POST", [&] { return BasePath(); }, &value);
  }
  void Alterar(const T& value) {
    // The id comes from value._id, so the caller must set it first. With an empty _id the path
    // ends in "/".
    Send("PUT", [&] { return BasePath() + "/" + UrlEncode(value._id); }, &value);
  }
  void Excluir(const std::string& id) {
    // Sends no body: a null body pointer skips SetBodyText in Send.
    Send("DELETE", [&] { return BasePath() + "/" + UrlEncode(id); }, nullptr);
  }
  std::unique_ptr<T> Buscar(const std::string& id) {
    Send("GET", [&] { return BasePath() + "/" + UrlEncode(id); }, nullptr);
    // Send has already executed the GET, so this only parses the response into a new owned model.
    return this->template ResponseModel<T>();
  }
  base::OwningList<T> Listar() {
    // Leaves the GET unsent so that ExecuteList, given nome_, sends it and reads the list.
    Send("GET", [&] { return BasePath(); }, nullptr, false);
    return this->template ExecuteList<T>(nome_);
  }

 private:
  // path_format_ holds one %s, which EmpresaPath fills with the company id, e.g.
  // "velmora_brasil/v1/empresa/%s/item".
  std::string BasePath() const { return EmpresaPath(path_format_); }
  // The request is prepared (base URL check, login) before the path is read.
  // execute: sends it too (a list is sent as it is read).
  template <typename PathFn>
  void Send(const char* method, PathFn path, const T* body, bool execute = true) {
    auto& request = NFSeRequest();
    request.Method = method;
    // The path is a callable so that BasePath, and with it the company id, is evaluated only after
    // NFSeRequest has prepared the request.
    request.Resource = path();
    if (body) SetBodyText(ObjectToJsonString(*body));
    // When execute is false, the method, resource and any body stay on the prepared request for
    // the caller's next call.
    if (execute) Execute();
  }

  const char* path_format_;
  // Used only by Listar, to name the list being read.
  TVelmoraNomeLista nome_;
};

// This class and the next two only fix a path format and a list name; all five calls come from
// TVelmoraClientBrasilCadastro.
class TVelmoraClientBrasilImposto : public TVelmoraClientBrasilCadastro<TVelmoraModeloImposto> {
 public:
  explicit TVelmoraClientBrasilImposto(TVelmoraClient& parent)
      : TVelmoraClientBrasilCadastro(parent, "velmora_brasil/v1/empresa/%s/imposto", {"impostos", "os", false}) {}
};
class TVelmoraClientBrasilItem : public TVelmoraClientBrasilCadastro<TVelmoraModeloItem> {
 public:
  explicit TVelmoraClientBrasilItem(TVelmoraClient& parent)
      : TVelmoraClientBrasilCadastro(parent, "velmora_brasil/v1/empresa/%s/item", {"produtos", "os", false}) {}
};
class TVelmoraClientBrasilTipoDebCred : public TVelmoraClientBrasilCadastro<TVelmoraModeloTipoDebCred> {
 public:
  explicit TVelmoraClientBrasilTipoDebCred(TVelmoraClient& parent)
      : TVelmoraClientBrasilCadastro(parent, "velmora_brasil/v1/empresa/%s/tipoDebCred",
                                     {"tipos de débito e crédito", "os", false}) {}
};

class TVelmoraClientBrasilProdutoParametros : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientBrasilProdutoParametros(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  std::unique_ptr<TVelmoraModeloProdutoParametros> Buscar();
};

// A rule is addressed either by its ncm/cest/nbs key or by its id, through RuleKeyPath or
// RuleIdPath on top of BasePath.
class TVelmoraClientBrasilRegraFiscal : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientBrasilRegraFiscal(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  void Incluir(const TVelmoraModeloRegraFiscal& value);
  void Alterar(const TVelmoraModeloRegraFiscal& value);
  void Excluir(const std::string& ncm, const std::string& cest, const std::string& nbs);
  void ExcluirPorId(const std::string& value);
  std::unique_ptr<TVelmoraModeloRegraFiscal> Buscar(const std::string& ncm, const std::string& cest,
                                                    const std::string& nbs);
  std::unique_ptr<TVelmoraModeloRegraFiscal> BuscarPorId(const std::string& value);
  base::OwningList<TVelmoraModeloRegraFiscal> Listar();
  base::OwningList<TVelmoraModeloRegraFiscal> ListarRegraPorNCM(const std::string& ncm, const std::string& cest,
                                                                const std::string& nbs);

 private:
  std::string BasePath() const { return EmpresaPath("velmora_brasil/v1/empresa/%s/regraFiscal"); }
  // Raise their own message before the company id is read.
  std::string RuleKeyPath(const std::string& ncm, const std::string& cest, const std::string& nbs) const;
  std::string RuleIdPath(const std::string& value) const;
  TGBRequest& Prepare(const char* method, const std::string& resource);
};

class TVelmoraClientBrasilContaLog : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientBrasilContaLog(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}
  // A null filter raises "Filtro não informado."; a start date 0 "Informe a Data
  // Encerramento Inicial.".
  base::OwningList<TVelmoraModeloContaLog> List(const TVelmoraModeloContaLogFiltro* filtro);
  TVelmoraDataPacket ListOle(const TVelmoraModeloContaLogFiltro* filtro);
  void Excluir(double id_conta);
};

// The accessors return references to sub-clients owned here. Those references stay valid only as
// long as this object.
class TVelmoraClientBrasil {
 public:
  explicit TVelmoraClientBrasil(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientBrasil();
  TVelmoraClientBrasil(const TVelmoraClientBrasil&) = delete;
  TVelmoraClientBrasil& operator=(const TVelmoraClientBrasil&) = delete;

  TVelmoraClientBrasilConta& Conta();
  TVelmoraClientBrasilContaLog& ContaLog();
  TVelmoraClientBrasilEmpresa& Empresa();
  TVelmoraClientBrasilImposto& Imposto();
  TVelmoraClientBrasilItem& Item();
  TVelmoraClientBrasilProdutoParametros& ProdutoParametros();
  TVelmoraClientBrasilRegraFiscal& RegraFiscal();
  TVelmoraClientBrasilTipoDebCred& TipoDebCred();
  TVelmoraClientBrasilUsuarioSistema& UsuarioSistema();

 private:
  // Held by reference, so the root client must outlive this object.
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientBrasilConta> conta_;
  std::unique_ptr<TVelmoraClientBrasilContaLog> conta_log_;
  std::unique_ptr<TVelmoraClientBrasilEmpresa> empresa_;
  std::unique_ptr<TVelmoraClientBrasilImposto> imposto_;
  std::unique_ptr<TVelmoraClientBrasilItem> item_;
  std::unique_ptr<TVelmoraClientBrasilProdutoParametros> produto_parametros_;
  std::unique_ptr<TVelmoraClientBrasilRegraFiscal> regra_fiscal_;
  std::unique_ptr<TVelmoraClientBrasilTipoDebCred> tipo_deb_cred_;
  std::unique_ptr<TVelmoraClientBrasilUsuarioSistema> usuario_sistema_;
};
