// The certificate-data record: what the subject and the issuer give.
#include "dfe_ssl/certificado.h"

#include <gtest/gtest.h>

namespace {

struct CasoSubject {
  const char* subject;
  const char* razao;
  const char* cnpj;
};

TEST(DadosCertificado, SubjectDerivaRazaoSocialECNPJ) {
  const CasoSubject casos[] = {
      {"C=BR, O=ICP-Brasil, OU=RFB e-CNPJ A1, CN=VELMORA LTDA:11222333000181", "VELMORA LTDA", "11222333000181"},
      // A CPF in the common name is kept when it is a valid CPF.
      {"C=BR, O=ICP-Brasil, CN=MARIA DA SILVA:12345678909", "MARIA DA SILVA", "12345678909"},
      {"C=BR, CN=MARIA DA SILVA:12345678909, OU=AR", "MARIA DA SILVA", "12345678909"},
      // Wrong check digits: no CNPJ from the subject.
      {"C=BR, CN=VELMORA LTDA:11222333000199", "VELMORA LTDA", ""},
      // No colon: the name runs to the next comma, and there is no number.
      {"CN=VELMORA LTDA, OU=RFB e-CNPJ A1", "VELMORA LTDA", ""},
      {"C=BR, O=ICP-Brasil, CN=VELMORA LTDA", "VELMORA LTDA", ""},
      {"C=BR, O=Sem nome comum", "", ""},
  };
  for (const CasoSubject& caso : casos) {
    TDadosCertificado dados;
    dados.SetSubjectName(caso.subject);
    EXPECT_EQ(dados.RazaoSocial(), caso.razao) << caso.subject;
    EXPECT_EQ(dados.CNPJ(), caso.cnpj) << caso.subject;
  }
}

TEST(DadosCertificado, IssuerDerivaCertificadora) {
  const std::pair<const char*, const char*> casos[] = {
      {"C=BR, O=ICP-Brasil, OU=Secretaria da Receita Federal do Brasil - RFB, CN=AC Certisign RFB G5", "AC Certisign"},
      {"C=BR, O=ICP-Brasil, CN=AC SOLUTI Multipla v5, OU=x", "AC SOLUTI Multipla v5"},
      {"C=BR, CN=  AC VELMORA TESTE  ", "AC VELMORA TESTE"},
      {"C=BR, O=Sem nome comum", ""},
  };
  for (const auto& [issuer, certificadora] : casos) {
    TDadosCertificado dados;
    dados.SetIssuerName(issuer);
    EXPECT_EQ(dados.Certificadora(), certificadora) << issuer;
  }
}

TEST(DadosCertificado, DerivaSoQuandoOValorMuda) {
  TDadosCertificado dados;
  dados.SetSubjectName("CN=VELMORA LTDA:11222333000181");
  dados.SetCNPJ("99999999999");  // set afterwards by a provider
  dados.SetSubjectName("CN=VELMORA LTDA:11222333000181");
  EXPECT_EQ(dados.CNPJ(), "99999999999");

  dados.SetDataVenc(45000);
  dados.SetTipo(tpcA1);
  dados.Clear();
  EXPECT_EQ(dados.SubjectName(), "");
  EXPECT_EQ(dados.CNPJ(), "");
  EXPECT_EQ(dados.DataVenc(), 0);
  EXPECT_EQ(dados.Tipo(), tpcDesconhecido);
}

TEST(ListaCertificados, PossuiOsRegistrosEAcusaIndiceForaDaLista) {
  TListaCertificados lista;
  lista.New()->SetNumeroSerie("01");
  lista.New()->SetNumeroSerie("02");
  ASSERT_EQ(lista.Count(), 2);
  EXPECT_EQ(lista.GetObject(1)->NumeroSerie(), "02");
  auto novo = std::make_unique<TDadosCertificado>();
  novo->SetNumeroSerie("03");
  lista.SetObject(0, std::move(novo));
  EXPECT_EQ(lista.GetObject(0)->NumeroSerie(), "03");
  EXPECT_THROW(lista.GetObject(2), base::EArgumentOutOfRangeException);
}

}  // namespace
