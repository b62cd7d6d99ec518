#pragma once
// The report clients: the service renders a DANFE or correction-letter report from an
// XML file path into a report file path. Plain requests: no environment, no token.
#include <memory>
#include <string>

#include "cloud/client_padrao.h"

// The settings both report clients keep until their next report, fluent on each.
template <typename Self>
class TVelmoraClientReportDocumento : public TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientReportDocumento(TVelmoraClient& parent) : TVelmoraClientPadrao(parent) {}

  Self& PathXml(const std::string& value) {
    path_xml_ = value;
    return static_cast<Self&>(*this);
  }
  Self& PathReport(const std::string& value) {
    path_report_ = value;
    return static_cast<Self&>(*this);
  }
  Self& Cancelado(bool value) {
    cancelado_ = value;
    return static_cast<Self&>(*this);
  }

 protected:
  // POSTs {pathXml, pathReport, cancelado}; the settings are reset afterwards, also
  // when the request fails.
  void Gerar(const std::string& resource, bool content_type_header);

 private:
  std::string path_xml_, path_report_;
  bool cancelado_ = false;
};

class TVelmoraClientReportNFe : public TVelmoraClientReportDocumento<TVelmoraClientReportNFe> {
 public:
  using TVelmoraClientReportDocumento::TVelmoraClientReportDocumento;
  void GerarReportNFe() { Gerar("velmora_report/v1/nfe", false); }
  void GerarReportCCe() { Gerar("velmora_report/v1/nfe/cce", false); }
};

class TVelmoraClientReportNFCe : public TVelmoraClientReportDocumento<TVelmoraClientReportNFCe> {
 public:
  using TVelmoraClientReportDocumento::TVelmoraClientReportDocumento;
  void GerarReportNFCe() { Gerar("velmora_report/v1/nfce", true); }
};

class TVelmoraClientReport {
 public:
  explicit TVelmoraClientReport(TVelmoraClient& parent) : parent_(parent) {}
  ~TVelmoraClientReport();
  TVelmoraClientReport(const TVelmoraClientReport&) = delete;
  TVelmoraClientReport& operator=(const TVelmoraClientReport&) = delete;

  TVelmoraClientReportNFe& NFe() { return VelmoraLazyClient(nfe_, parent_); }
  TVelmoraClientReportNFCe& NFCe() { return VelmoraLazyClient(nfce_, parent_); }

 private:
  TVelmoraClient& parent_;
  std::unique_ptr<TVelmoraClientReportNFe> nfe_;
  std::unique_ptr<TVelmoraClientReportNFCe> nfce_;
};
