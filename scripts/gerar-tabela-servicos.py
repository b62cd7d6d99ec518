#!/usr/bin/env python3
"""Writes resources/DUDeNFeServicos.ini, the services table the program embeds, from the
public SEFAZ address lists in resources/sefaz/:

  wsnfe_4.00_mod55.xml, wsnfe_4.00_mod65.xml  web-service addresses per authority
  autorizadores.json                          which authority serves each state
  uri_consulta_nfce.json                      the consultation address printed on the NFC-e

The table's layout (section names, keys, delegations) is fixed by the program; only the
addresses come from the lists. Run it again when the lists change and commit the result:

  python3 scripts/gerar-tabela-servicos.py
"""
import json
import os
import sys
import xml.etree.ElementTree as ET

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONTES = os.path.join(RAIZ, "resources", "sefaz")
SAIDA = os.path.join(RAIZ, "resources", "DUDeNFeServicos.ini")

ESTADOS = ["AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA", "PB",
           "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"]
AMBIENTES = [("P", "producao", "1"), ("H", "homologacao", "2")]

# Services of an authority: (element of the address list, key of the table).
SERVICOS = [
    ("NfeStatusServico", "NfeStatusServico_4.00"),
    ("NfeAutorizacao", "NfeAutorizacao_4.00"),
    ("NfeRetAutorizacao", "NfeRetAutorizacao_4.00"),
    ("NfeConsultaProtocolo", "NfeConsultaProtocolo_4.00"),
    ("NfeInutilizacao", "NfeInutilizacao_4.00"),
    # The lists label the event service 1.00 (the envEvento layout); its address is the
    # one of the 4.00 services.
    ("RecepcaoEvento", "RecepcaoEvento_4.00"),
    ("NfeConsultaCadastro", "NfeConsultaCadastro_2.00"),
]
SERVICOS_NFCE = SERVICOS[:-1] + [("CscNFCe", "AdministrarCSCNFCe_1.00"), ("RecepcaoEPEC", "EventoEPEC_1.00")]

# NF-e sections that only delegate, and the authority they delegate to.
USAR_NFE = {uf: "SVRS" for uf in ["AC", "AL", "AP", "CE", "DF", "ES", "PA", "PB", "PI", "RJ", "RN", "RO",
                                   "RR", "SC", "SE", "TO"]}
USAR_NFE["MA"] = "SVAN"
USAR_NFCE = {uf: "SVRS" for uf in ["AC", "AL", "AP", "BA", "CE", "DF", "ES", "MA", "PA", "PB", "PE", "PI",
                                    "RJ", "RN", "RO", "RR", "SC", "SE", "TO"]}
# The keys of the NFC-e addresses (QR code, printed consultation address) by state.
SEM_VERSAO = set(ESTADOS) - {"MG"}
CONSULTA_2 = set(ESTADOS) - {"SP"}
QRCODE_2 = {"MG", "PI", "PR", "TO"}
QRCODE_1 = {"BA", "PR", "SP"}
CONSULTA_1 = {"BA", "GO", "PR", "SP"}

# Namespaces and SOAP actions of the 4.00 services.
WSDL = "http://www.portalfiscal.inf.br/nfe/wsdl/"
ACOES = [
    ("NFeAutorizacao_4.00", "NFeAutorizacao4", "nfeAutorizacaoLote"),
    ("NFeRetAutorizacao_4.00", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote"),
    ("NfeInutilizacao_4.00", "NFeInutilizacao4", "nfeInutilizacaoNF"),
    ("NFeConsultaProtocolo_4.00", "NFeConsultaProtocolo4", "nfeConsultaNF"),
    ("NFeStatusServico_4.00", "NFeStatusServico4", "nfeStatusServicoNF"),
    ("RecepcaoEvento_4.00", "NFeRecepcaoEvento4", "nfeRecepcaoEvento"),
    ("CadConsultaCadastro_4.00", "CadConsultaCadastro4", "consultaCadastro"),
]


def ler_enderecos(arquivo):
    """{authority: {environment: {element: address}}} of one address list."""
    enderecos = {}
    for uf in ET.parse(os.path.join(FONTES, arquivo)).getroot().findall("UF"):
        sigla = uf.findtext("sigla").strip()
        for _, nome, _ in AMBIENTES:
            grupo = uf.find(nome)
            servicos = {}
            for elemento in grupo if grupo is not None else []:
                texto = (elemento.text or "").strip()
                if texto:
                    servicos[elemento.tag] = texto
            enderecos.setdefault(sigla, {})[nome] = servicos
    return enderecos


def chaves_de(enderecos, servicos):
    return [(chave, enderecos[elemento]) for elemento, chave in servicos if elemento in enderecos]


def main():
    nfe = ler_enderecos("wsnfe_4.00_mod55.xml")
    nfce = ler_enderecos("wsnfe_4.00_mod65.xml")
    with open(os.path.join(FONTES, "uri_consulta_nfce.json"), encoding="utf-8") as f:
        consulta = json.load(f)
    with open(os.path.join(FONTES, "autorizadores.json"), encoding="utf-8") as f:
        autorizadores = json.load(f)

    # The delegations above must say what the authorities' list says.
    for uf in ESTADOS:
        if autorizadores["55"][uf] != USAR_NFE.get(uf, uf) or autorizadores["65"][uf] != USAR_NFCE.get(uf, uf):
            sys.exit("autorizadores.json disagrees with the delegations for " + uf)

    secoes = []

    def secao(nome, chaves):
        secoes.append((nome, chaves))

    # NF-e: the states, then the shared authorities.
    for uf in ESTADOS + ["SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"]:
        for letra, ambiente, _ in AMBIENTES:
            chaves = []
            if uf in USAR_NFE:
                chaves.append(("Usar", "NFe_%s_%s" % (USAR_NFE[uf], letra)))
                if uf == "MA":
                    # MA keeps its own taxpayer register, the national one of SVRS.
                    svrs = nfe["SVRS"][ambiente]
                    chaves.append(("NfeConsultaCadastro_2.00", svrs["NfeConsultaCadastro"]))
            elif uf == "AN":
                an = nfe["AN"][ambiente]
                chaves += [("RecepcaoEvento_1.00", an["RecepcaoEvento"]),
                           ("NFeDistribuicaoDFe_1.01", an["NfeDistribuicaoDFe"]),
                           ("RecepcaoEvento_4.00", an["RecepcaoEvento"])]
            else:
                chaves += chaves_de(nfe[uf.replace("-", "")][ambiente], SERVICOS)
                if uf == "BA":
                    chaves.append(("SoapAction", "SOAP_V4_BA"))
            secao("NFe_%s_%s" % (uf, letra), chaves)

    # NFC-e: the states, then the shared authorities.
    for uf in ESTADOS + ["SVAN", "SVRS"]:
        for letra, ambiente, codigo in AMBIENTES:
            chaves = []
            if uf in USAR_NFCE:
                chaves.append(("Usar", "NFCe_%s_%s" % (USAR_NFCE[uf], letra)))
            elif uf in nfce:
                chaves += chaves_de(nfce[uf][ambiente], SERVICOS_NFCE)
            if uf in ESTADOS:
                qrcode = nfce[uf][ambiente]["NfeConsultaQR"]
                url_consulta = consulta[codigo][uf]
                if uf in SEM_VERSAO:
                    chaves += [("URL-QRCode", qrcode), ("URL-ConsultaNFCe", url_consulta)]
                if uf in QRCODE_1:
                    chaves.append(("URL-QRCode_1.00", qrcode))
                if uf in QRCODE_2:
                    chaves.append(("URL-QRCode_2.00", qrcode))
                if uf in CONSULTA_1:
                    chaves.append(("URL-ConsultaNFCe_1.00", url_consulta))
                if uf in CONSULTA_2:
                    chaves.append(("URL-ConsultaNFCe_2.00", url_consulta))
            secao("NFCe_%s_%s" % (uf, letra), chaves)

    # Namespaces and SOAP actions.
    for nome, acao in [("WSDL_V4", False), ("SOAP_V4", True), ("WSDL_V4_SP", False), ("SOAP_V4_SP", True),
                       ("SOAP_V4_BA", True)]:
        secao(nome, [(chave, WSDL + servico + ("/" + metodo if acao else "")) for chave, servico, metodo in ACOES])

    linhas = ["; Web-service addresses of the SEFAZ authorities for NF-e (model 55) and NFC-e (model 65).",
              "; Written by scripts/gerar-tabela-servicos.py from resources/sefaz/; a file named",
              "; DUDeNFeServicos.ini beside the program (or the one the settings name) replaces it.",
              ""]
    for nome, chaves in secoes:
        linhas.append("[%s]" % nome)
        linhas += ["%s=%s" % chave for chave in chaves]
        linhas.append("")
    texto = "\r\n".join(linhas)
    texto.encode("ascii")  # the table is plain ASCII
    with open(SAIDA, "w", encoding="ascii", newline="") as f:
        f.write(texto)
    print("%s: %d sections, %d bytes" % (os.path.relpath(SAIDA, RAIZ), len(secoes), len(texto)))


if __name__ == "__main__":
    main()
