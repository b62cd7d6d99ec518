#include "cloud/models/arquivo.h"

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"

namespace {
std::string WithoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}
}  // namespace

void TPluginModeloArquivo::Base64ToFile(const std::string& value, const std::filesystem::path& file_name) {
  base::WriteFileAtomic(file_name, Base64ToStream(value));
}

std::string TPluginModeloArquivo::Base64ToStream(const std::string& value) { return base::DecodeBase64(value); }

std::unique_ptr<TPluginModeloArquivo> TPluginModeloArquivo::ContentToBase64(const std::string& text) {
  auto payload = std::make_unique<TPluginModeloArquivo>();
  payload->content = base::EncodeBase64(text);
  return payload;
}

std::unique_ptr<TPluginModeloArquivo> TPluginModeloArquivo::LoadFromFile(const std::filesystem::path& file_name,
                                                                          bool delete_file) {
  if (!std::filesystem::exists(file_name)) {
    throw base::EFileNotFoundException("Arquivo " + file_name.string() + " não encontrado");
  }
  auto payload = std::make_unique<TPluginModeloArquivo>();
  payload->fileName = file_name.filename().string();
  payload->content = ToBase64(file_name);
  if (delete_file) std::filesystem::remove(file_name);
  return payload;
}

std::unique_ptr<TPluginModeloArquivo> TPluginModeloArquivo::LoadFromStream(const std::string& bytes) {
  auto payload = std::make_unique<TPluginModeloArquivo>();
  payload->content = StreamToBase64(bytes);
  return payload;
}

std::string TPluginModeloArquivo::StreamToBase64(const std::string& bytes) { return base::EncodeBase64(bytes); }

std::string TPluginModeloArquivo::ToBase64(const std::filesystem::path& file_name) {
  if (!std::filesystem::exists(file_name)) {
    throw base::EFileNotFoundException("Arquivo " + file_name.string() + " não encontrado.");
  }
  return base::EncodeBase64(base::ReadFileBytes(file_name));
}

void TPluginModeloArquivo::ToFile(const std::string& value, const std::filesystem::path& file_name) {
  std::string out;
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = value.find_first_of("\r\n", start);
    if (end == std::string::npos) end = value.size();
    out += value.substr(start, end - start) + "\r\n";
    if (end < value.size() && value[end] == '\r' && end + 1 < value.size() && value[end + 1] == '\n') ++end;
    start = end + 1;
  }
  base::WriteFileAtomic(file_name, out);
}

std::string TPluginModeloArquivo::decode() const {
  return WithoutLineBreaks(base::DecodeUtf8OrCp1252(base::DecodeBase64(content)));
}

void TPluginModeloArquivo::saveToFile(const std::filesystem::path& file_name) const {
  Base64ToFile(content, file_name.empty() ? std::filesystem::path(fileName) : file_name);
}
