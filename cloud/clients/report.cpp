/*
 * Sends the report settings as one JSON POST and clears them when the call ends, so no path or
 * flag carries into the next report. TVelmoraClientReport creates the NFe and NFCe clients on
 * first use.
 */
#include "cloud/clients/report.h"

template <typename Self>
void TVelmoraClientReportDocumento<Self>::Gerar(const std::string& resource, bool content_type_header) {
  // Its destructor runs when Gerar returns or when Execute throws.
  struct Reset {
    TVelmoraClientReportDocumento& client;
    ~Reset() {
      client.path_xml_.clear();
      client.path_report_.clear();
      client.cancelado_ = false;
    }
  } reset{*this};
  TJsonValue body = TJsonValue::object();
  body["pathXml"] = path_xml_;
  body["pathReport"] = path_report_;
  body["cancelado"] = cancelado_;
  auto& request = this->PlainRequest();
  request.Method = "POST";
  request.Resource = resource;
  // Only the NFCe report passes true.
  if (content_type_header) request.AddHeader("Content-Type", "application/json");
  this->SetBodyObject(body);
  this->Execute();
}

// Gerar is defined here, outside the header, so each client type that calls it needs an
// instantiation here.
template class TVelmoraClientReportDocumento<TVelmoraClientReportNFe>;
template class TVelmoraClientReportDocumento<TVelmoraClientReportNFCe>;

TVelmoraClientReport::~TVelmoraClientReport() {
  // Releases nfe_ before nfce_, the reverse of the order members would otherwise be destroyed in.
  nfe_.reset();
  nfce_.reset();
}
