#pragma once
// Answers as large as genuine ones go, as the service writes them (every member of
// every model): lists of any model, and a supplier's note as large as an NF-e goes, its
// 990 items each with its fiscal rule, five products of that rule and two attachments
// (about 2 MB of JSON).
#include <functional>
#include <string>

#include "base/datetime.h"
#include "cloud/models/cadastro.h"
#include "cloud/models/conta.h"
#include "cloud/models/json_mapping.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/models/paf.h"

namespace respostas {

// A model as the service writes it, every member, with "@" where each element's
// number goes.
template <typename T>
std::string Elemento(const std::function<void(T&)>& preencher) {
  T modelo;
  preencher(modelo);
  return JsonText(ModelToJson(modelo));
}

// `quantos` elements, each with its number in place of the "@".
inline std::string Lista(const std::string& elemento, int quantos) {
  const std::size_t marca = elemento.find('@');
  std::string lista = "[";
  lista.reserve(2 + static_cast<std::size_t>(quantos) * (elemento.size() + 8));
  for (int i = 0; i < quantos; ++i) {
    if (i) lista += ',';
    lista.append(elemento, 0, marca).append(std::to_string(i)).append(elemento, marca + 1);
  }
  return lista + "]";
}

// A shop's own elements, with "@" for each one's number in its id (or key).
inline std::string Produto() {
  return Elemento<TVelmoraModeloItem>([](auto& m) {
    m._id = "@";
    m.descricao = "REFRIGERANTE COLA LATA 350ML CX C/ 12 UNIDADES";
    m.unidadeMedida = "CX";
    m.codigoNCM = "22021000";
    m.cest = "0300700";
    m.codigoEAN = "7894900011517";
    m.valorUnitario = 59.88;
  });
}
// A fiscal rule and the `produtos` it applies to.
inline std::string Regra(int produtos) {
  return Elemento<TVelmoraModeloRegraFiscal>([produtos](auto& m) {
    m._id = "@";
    m.descricao = "BEBIDAS FRIAS - SUBSTITUICAO TRIBUTARIA";
    m.ncm = "22021000";
    m.cfop = "5405";
    for (int p = 0; p < produtos; ++p) {
      auto& item = *m.itens.New();
      item.codigoProduto = "PRD-" + std::to_string(100 + p);
      item.descricao = "REFRIGERANTE COLA LATA 350ML";
    }
  });
}
// A sale of `itens` items and one payment.
inline std::string Venda(int itens) {
  return Elemento<TVelmoraModeloConta>([itens](auto& m) {
    m._id = "@";
    m.RP = "000123";
    m.serie = "1";
    m.contaConsumidor.nome = "CONSUMIDOR FINAL";
    for (int i = 0; i < itens; ++i) {
      auto& item = *m.AddItem();
      item.descricao = "PAO FRANCES KG";
      item.quantidade = 0.5;
      item.valorUnitario = 14.9;
    }
    m.AddPagamento()->valor = 37.25;
  });
}
// A supplier's note of `itens` items, each with its fiscal rule.
inline std::string NotaDeFornecedor(int itens) {
  return Elemento<TVelmoraModeloNotaEletronica>([itens](auto& m) {
    m.chaveEletronica = "@";
    m.nomeEmitente = "ATACADAO DE ALIMENTOS LTDA";
    for (int i = 1; i <= itens; ++i) {
      auto& item = *m.itens.New();
      item.numeroItem = i;
      item.codigoProduto = "PRD-" + std::to_string(1000 + i);
      item.descricaoProduto = "OLEO DE SOJA REFINADO GARRAFA PET 900ML";
      item.codigoNCM = "15079011";
      item.unidadeMedida = "CX";
      item.regraFiscal.descricao = "ALIMENTOS - TRIBUTACAO NORMAL";
      item.regraFiscal.cfop = "5102";
    }
  });
}
// An NFC-e of the PAF register of those issued.
inline std::string NFCeEmitida() {
  return Elemento<TVelmoraModeloPAFNFCeEmitidaJ1>([](auto& m) {
    m.chaveEletronica = "@";
    m.cnpjEstabelecimento = "12345678000190";
  });
}

// The supplier's note as large as an NF-e goes.
inline constexpr int kItens = 990;
inline constexpr int kProdutosDaRegra = 5;
inline constexpr int kAnexos = 2;

inline TVelmoraModeloNotaEletronica NotaGrande(const std::string& chave) {
  TVelmoraModeloNotaEletronica nota;
  nota.chaveEletronica = chave;
  nota.situacao = TDFSituacaoNota::snAutorizada;
  nota.nomeEmitente = "DISTRIBUIDORA DE BEBIDAS E ALIMENTOS DO NORTE LTDA";
  nota.numeroDocumentoEmitente = "12345678000190";
  nota.protocolo = "135240000012345";
  nota.dataEmissao = base::EncodeDateTime(2024, 3, 7, 10, 15, 0);
  for (int i = 1; i <= kItens; ++i) {
    auto& item = *nota.itens.New();
    item.numeroItem = i;
    item.codigoProduto = "PRD-" + std::to_string(100000 + i);
    item.descricaoProduto = "REFRIGERANTE COLA LATA 350ML CAIXA COM 12 UNIDADES " + std::to_string(i);
    item.codigoNCM = "22021000";
    item.codigoCEST = "0300700";
    item.codigoEAN = "7894900011517";
    item.unidadeMedida = "CX";
    item.quantidade = 12;
    item.valorUnitario = base::Currency::Parse("59.88");
    item.conferencia.idUsuario = "u-0001";
    item.conferencia.nomeUsuario = "ESTOQUISTA 01";
    item.conferencia.observacao = "Conferido sem divergencias";
    auto& regra = item.regraFiscal;
    regra._id = "65f1c2a9e4b0" + std::to_string(100000 + i);
    regra.descricao = "BEBIDAS FRIAS - SUBSTITUICAO TRIBUTARIA";
    regra.ncm = "22021000";
    regra.cest = "0300700";
    regra.cfop = "5405";
    regra.codigoBeneficioFiscal = "SP800001";
    regra.codigoClassificacaoTributaria = "000001";
    for (int p = 1; p <= kProdutosDaRegra; ++p) {
      auto& produto = *regra.itens.New();
      produto.codigoProduto = "PRD-" + std::to_string(100000 + i * 10 + p);
      produto.descricao = "REFRIGERANTE COLA LATA 350ML SABOR ORIGINAL";
    }
    for (int a = 1; a <= kAnexos; ++a) {
      auto& anexo = *item.anexos.New();
      anexo._id = "65f1c2a9e4b1" + std::to_string(100000 + i * 10 + a);
      anexo.descricao = "Foto do lote " + std::to_string(a) + ", conferido na doca de recebimento";
      anexo.formato = "jpg";
      anexo.data = base::EncodeDateTime(2024, 3, 7, 10, 15, 0);
    }
  }
  return nota;
}

inline std::string NotaGrandeJson(const std::string& chave) { return JsonText(ModelToJson(NotaGrande(chave))); }

}  // namespace respostas
