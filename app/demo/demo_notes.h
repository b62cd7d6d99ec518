#pragma once
// The notes of one demo company, drawn one at a time: the local row, its stored
// XML, its dead letters and its ERP sales.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/datetime.h"

namespace app::demo {

struct EmpresaDemo {
  std::string id, nome, fantasia, cnpj, ie, uf;
  int c_uf = 0;
  std::vector<std::string> series;
};

struct VendaErpDemo {
  int numero = 0;
  base::TDateTime data = 0;
  double valor = 0;
  std::string xml;
};

struct NotaDemo {
  std::string id_empresa, ambiente, rp, serie;
  int numero = 0;
  base::TDateTime data_emissao = 0;
  double valor = 0;
  std::string forma_emissao, situacao, chave, chave_contingencia;
  int status = 0;
  std::string protocolo, path_xml, path_xml_envio, path_xml_contingencia, erro;
  bool integrado = false;
  std::string id_conteudo;  // the company id as the content row holds it
  std::string conteudo;     // the stored XML bytes; empty when none is stored
  std::vector<std::string> mensagens_mortas, mensagens_mortas_cloud;
  std::vector<VendaErpDemo> vendas_erp;
  bool somente_erp = false;  // a sale the local database never received
};

class AssinadorDemo;

class GeradorNotas {
 public:
  // Every stored note is signed by `assinador`.
  GeradorNotas(std::mt19937& random, EmpresaDemo empresa, base::TDateTime hoje, int total, AssinadorDemo& assinador);
  std::optional<NotaDemo> Proxima();

 private:
  double Sorteio() { return std::uniform_real_distribution<double>(0, 1)(FRandom); }
  int Entre(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
  std::string Xml(const NotaDemo& n, int tp_emis, bool com_protocolo, int codigo);

  std::mt19937& FRandom;
  EmpresaDemo FEmpresa;
  AssinadorDemo& FAssinador;
  base::TDateTime FInicio = 0;
  base::TDateTime FPasso = 0;
  int FTotal = 0;
  int FGerados = 0;
  std::vector<int> FProximoNumero;
};

// The dead-letter message of a note: the outbound queue's note message.
std::string MensagemMortaDe(const NotaDemo& nota);

}  // namespace app::demo
