/*
 * Converts a file in transit between its Base64 payload and bytes on disk or in memory. Loading
 * reads a file, or takes bytes, and keeps their Base64 in content, with only the last path
 * component as fileName. Saving decodes content and writes it through base::WriteFileAtomic,
 * either to a given path or to the name part of fileName, which FileNamePart cuts so a name from
 * outside cannot reach another folder. decode turns content into text instead, through
 * base::DecodeUtf8OrCp1252.
 */
#include "cloud/models/arquivo.h"

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"

void TPluginModeloArquivo::Base64ToFile(const std::string& value, const std::filesystem::path& file_name) {
  base::WriteFileAtomic(file_name, Base64ToStream(value));
}

std::string TPluginModeloArquivo::Base64ToStream(const std::string& value) { return base::DecodeBase64(value); }

std::unique_ptr<TPluginModeloArquivo> TPluginModeloArquivo::ContentToBase64(const std::string& text) {
  // fileName stays empty here, so saveToFile with no path refuses this payload: FileNamePart("")
  // leaves no name.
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
  // ToBase64 checks the file again and reads it; only after it returns does the next line remove
  // the file, so a failed read leaves the file in place.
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
  base::WriteFileAtomic(file_name, base::CrlfLines(value));
}

std::string TPluginModeloArquivo::decode() const {
  // Base64 is decoded first, then the bytes become UTF-8 text, and only then is every CR and LF
  // dropped: a three-line CR LF file comes back as one line.
  return base::RemoveLineBreaks(base::DecodeUtf8OrCp1252(base::DecodeBase64(content)));
}

std::string TPluginModeloArquivo::FileNamePart(const std::string& file_name) {
  // Both separators count on every platform: "a/b\c.xml" gives "c.xml", and "dir/" gives "", which
  // the check below refuses.
  const auto cut = file_name.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? file_name : file_name.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
    // NULs are stripped from the name shown in the message so the message stays plain text.
    throw base::Exception("Nome de arquivo inválido: \"" + base::ReplaceAll(file_name, std::string(1, '\0'), "") + "\"");
  }
  return name;
}

void TPluginModeloArquivo::saveToFile(const std::filesystem::path& file_name) const {
  // Checked before decoding, so a bad name writes nothing.
  const std::filesystem::path target = file_name.empty() ? std::filesystem::path(FileNamePart(fileName)) : file_name;
  Base64ToFile(content, target);
}
