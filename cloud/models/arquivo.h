#pragma once
// A file in transit: its name and its bytes as one line of Base64. Text is taken and
// given as UTF-8.
#include <filesystem>
#include <memory>
#include <string>

#include "cloud/models/modelo.h"

class TPluginModeloArquivo : public TVelmoraModelo {
 public:
  std::string fileName;  // name without folder
  std::string content;   // Base64 of the bytes

  void Map(TVelmoraJsonMapper& m) override {
    m.Text("fileName", fileName);
    m.Text("content", content);
  }

  // Writes the decoded bytes to the file (created or replaced whole).
  static void Base64ToFile(const std::string& value, const std::filesystem::path& file_name);
  // The decoded bytes.
  static std::string Base64ToStream(const std::string& value);
  // A payload holding the Base64 of the text's exact UTF-8 bytes.
  static std::unique_ptr<TPluginModeloArquivo> ContentToBase64(const std::string& text);
  // Raises base::EFileNotFoundException "Arquivo %s não encontrado" for a missing file.
  static std::unique_ptr<TPluginModeloArquivo> LoadFromFile(const std::filesystem::path& file_name,
                                                            bool delete_file);
  static std::unique_ptr<TPluginModeloArquivo> LoadFromStream(const std::string& bytes);
  static std::string StreamToBase64(const std::string& bytes);
  // Raises base::EFileNotFoundException "Arquivo %s não encontrado." for a missing file.
  static std::string ToBase64(const std::filesystem::path& file_name);
  // Writes the text as CR LF lines, a line end after the last one.
  static void ToFile(const std::string& value, const std::filesystem::path& file_name);

  // The name part of a file name that came from outside (a payload's fileName, a
  // key): what follows the last "/" or "\\", so it names no other folder. Raises
  // base::Exception when no name is left ("", ".", "..") or it holds a NUL.
  static std::string FileNamePart(const std::string& file_name);

  // The content as text, without CR and LF.
  std::string decode() const;
  // To the given file, or, when it is empty, under the name part of fileName in the
  // current folder.
  void saveToFile(const std::filesystem::path& file_name = {}) const;
};
