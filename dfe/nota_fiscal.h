#pragma once
// The note list of the NF-e component: NotaFiscal holds one note model (TNFe) with its
// XML texts and error texts; TNotasFiscais owns the notes. The list loads notes from
// XML text (a text may hold several NFe, nfeProc or procNFe documents), regenerates
// their XML from the model, signs them (the NFC-e QR code and consultation address are
// computed between signature and final text), validates them against the published
// schemas and saves them to the folders the file settings describe.
//
// Text is UTF-8. A stored XML text always carries a UTF-8 declaration; bytes that are
// not UTF-8 are read as Windows-1252 once, and UTF-8 text is never converted again.
// Files are written whole or not at all (through the component's Gravar); file names
// made from a note's Id keep only its letters and digits.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "nfe/classes/nfe.h"

class TDUDeDFe;
class TDUDeNFe;
class TConfiguracoesNFe;
class TNotasFiscais;

class NotaFiscal {
 public:
  // A note with the defaults of the owner component's settings.
  explicit NotaFiscal(TNotasFiscais& Collection);
  ~NotaFiscal();
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  // Copies the model and the texts of another note.
  void Assign(const NotaFiscal& origem);

  TNFe& NFe() { return *FNFe; }
  const TNFe& NFe() const { return *FNFe; }
  // The position in the list.
  int Index() const;

  // The note's XML as last read or generated.
  const std::string& XMLOriginal() const { return FXMLOriginal; }
  const std::string& XML() const { return FXMLOriginal; }
  // Stores the text with a UTF-8 declaration; a signed text (DUDeTextoXML::Assinado:
  // an XML-DSig Signature element, whatever its prefix) is also the signed XML, any
  // other text empties it.
  void SetXMLOriginal(const std::string& TextoXML);
  // Same as LerXML.
  void SetXML(const std::string& TextoXML) { LerXML(TextoXML); }
  // The signed XML; a note not signed yet is signed first.
  const std::string& XMLAssinado();
  // The signed XML as it stands (empty while unsigned).
  const std::string& XMLAssinadoAtual() const { return FXMLAssinado; }
  const std::string& Alertas() const { return FAlertas; }
  const std::string& ErroValidacao() const { return FErroValidacao; }
  const std::string& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
  const std::string& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }
  const std::string& NomeArq() const { return FNomeArq; }
  void SetNomeArq(const std::string& valor) { FNomeArq = valor; }

  // The access key: the Id from its first two consecutive digits on.
  std::string NumID() const;
  int cStat() const { return FNFe->procNFe.cStat; }
  const std::string& Msg() const { return FNFe->procNFe.xMotivo; }
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;

  // Stores the text (normalised as SetXMLOriginal) and reads it into a fresh model with
  // the defaults; reader failures pass through. True.
  bool LerXML(const std::string& TextoXML);
  // Writes the model into XMLOriginal (with its signature block when signed) and
  // returns it; the alerts go to Alertas. A changed Id moves NomeArq to the new
  // default name in the same folder.
  std::string GerarXML();
  // Signs the note with the certificate (which must be the emitter's unless
  // AntesDeAssinar signs), and for an NFC-e fills the QR code and the consultation
  // address. On failure the note keeps what it had.
  void Assinar();
  // Validates the NFe element against its schema; raises EDUDeNFeException.
  void Validar();
  bool VerificarAssinatura();
  bool ValidarRegrasdeNegocios();

  bool GravarXML(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
  bool GravarTXT(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
  bool GravarStream(std::ostream& Stream);
  // NumID + "-nfe.xml" when no name is given, in the note folder when no folder is
  // given; a name with a folder of its own is used as it is.
  std::string CalcularNomeArquivoCompleto(std::string NomeArquivo = "", std::string PathArquivo = "");

  void Imprimir();
  void ImprimirPDF();
  void ImprimirPDF(std::ostream& Stream);
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::string& sMensagem = "",
                   bool EnviaPDF = true, const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& Anexos = {}, const std::vector<std::string>& sReplyTo = {},
                   bool ManterPDFSalvo = true, const std::vector<std::string>& sBCC = {});

  // The INI and JSON forms of the note are not part of this program: these raise
  // EDUDeNFeException.
  bool LerArqIni(const std::string& TextoIni);
  std::string GerarNFeIni();
  bool LerJSON(const std::string& TextoJSON);
  std::string GerarJSON();
  // The TXT form is empty.
  std::string GerarTXT() { return ""; }

 private:
  void AplicarPadroes();
  // The writer's text of the model, its alerts in Alertas, NomeArq moved as GerarXML
  // says; the note's texts stay as they were.
  std::string EscreverXML();
  TDUDeNFe& Componente() const;
  TConfiguracoesNFe& Configuracoes() const;

  TNotasFiscais& FCollection;
  std::unique_ptr<TNFe> FNFe;
  std::string FXMLOriginal;
  std::string FXMLAssinado;
  std::string FAlertas;
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FErroRegrasdeNegocios;
  std::string FNomeArq;
};

class TNotasFiscais {
 public:
  // The owner must be a TDUDeNFe ("AOwner deve ser do tipo TDUDeNFe").
  explicit TNotasFiscais(TDUDeDFe* Dono);
  ~TNotasFiscais();
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  TDUDeNFe& DUDeNFe() const { return FDUDeNFe; }
  TConfiguracoesNFe& Configuracoes() const;

  int Count() const { return static_cast<int>(FItens.size()); }
  NotaFiscal& Add();
  NotaFiscal& Insert(int Index);
  // Raises base::EArgumentOutOfRangeException outside 0 .. Count - 1.
  NotaFiscal& Items(int Index) const;
  NotaFiscal& operator[](int Index) const { return Items(Index); }
  // Copies the given note into the one at that index.
  void SetItems(int Index, const NotaFiscal& Value);
  int IndexOf(const NotaFiscal& nota) const;
  void Clear();

  // Splits the text into its NFe, nfeProc and procNFe documents and adds one note for
  // each (regenerating its XML when RegerarXML); True when the list is not empty. A
  // text that cannot be read, or a note in it that cannot, raises EDUDeNFeException
  // and adds no note.
  bool LoadFromString(const std::string& TextoXML, bool RegerarXML = false);
  // As LoadFromString; a file without declaration is read as UTF-8. The new notes get
  // the file name.
  bool LoadFromFile(const std::string& CaminhoArquivo, bool RegerarXML = false);
  bool LoadFromStream(std::istream& Stream, bool RegerarXML = false);
  // The INI and JSON forms are not part of this program: EDUDeNFeException.
  bool LoadFromIni(const std::string& TextoIni);
  bool LoadFromJSON(const std::string& TextoJSON);
  // Empty text for an empty list; otherwise EDUDeNFeException, as above.
  std::string GerarIni();
  std::string GerarJSON();

  void Assinar();
  void Validar();
  void GerarNFe();
  bool VerificarAssinatura(std::string& Erros);
  bool ValidarRegrasdeNegocios(std::string& Erros);
  // Every note under its own default name, or, with a name, the one note of the list
  // there; more than one note to one file is refused.
  bool GravarXML(const std::string& CaminhoArquivo = "");
  bool GravarTXT(const std::string& CaminhoArquivo = "");

  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirPDF(std::ostream& Stream);
  void ImprimirResumidoPDF();
  void ImprimirResumidoPDF(std::ostream& Stream);

 private:
  TDUDeNFe& FDUDeNFe;
  std::vector<std::unique_ptr<NotaFiscal>> FItens;
};
