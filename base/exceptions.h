#pragma once
// The exception family shared by every subsystem. Messages are UTF-8 text and are
// kept exactly as given, since several of them are compared letter for letter.
#include <stdexcept>
#include <utility>
#include <string>

namespace base {

// The platform's base exception: a message and nothing else.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// The platform's conversion error (text that is not a number or a date).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The platform's argument-out-of-range error (list index outside 0 .. Count - 1).
class EArgumentOutOfRangeException : public Exception {
 public:
  using Exception::Exception;
  EArgumentOutOfRangeException() : Exception("Argument out of range") {}
};

// The platform's error for an operation that exists but does nothing yet.
class ENotImplemented : public Exception {
 public:
  using Exception::Exception;
};

// The platform's error for a file that does not exist.
class EFileNotFoundException : public Exception {
 public:
  using Exception::Exception;
};

// The platform's invalid-typecast error (JSON of another kind than the one expected).
class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
  EInvalidCast() : Exception("Invalid class typecast") {}
};

}  // namespace base

// The DUDe pack's base exception.
class EDUDeException : public base::Exception {
 public:
  using base::Exception::Exception;
};

// The exception of the libxml2 document layer; derived from the platform's base
// exception, not from EDUDeException.
class EDUDeXmlException : public base::Exception {
 public:
  using base::Exception::Exception;
};

// The exception that the DF-e layers raise.
class EDUDeDFeException : public EDUDeException {
 public:
  using EDUDeException::EDUDeException;
  // The integer is accepted for compatibility with callers that pass a help context.
  static EDUDeDFeException CreateDef(const std::string& message, int /*ignored*/) {
    return EDUDeDFeException(message);
  }
};

class EDUDeDFeExceptionNoPrivateKey : public EDUDeDFeException {
 public:
  using EDUDeDFeException::EDUDeDFeException;
};

// The DF-e transport got no answer from the server: the connection was refused or
// could not be made, the TLS handshake failed, the link broke, or nothing came within
// the time-out. The server's word was never heard, and the next exchange with it would
// most likely meet the same. `url` is the address asked; `causa` what the transport saw
// (empty when it said nothing more).
class EDUDeDFeExceptionTransporte : public EDUDeDFeException {
 public:
  explicit EDUDeDFeExceptionTransporte(std::string message, std::string url = {}, std::string causa = {})
      : EDUDeDFeException(std::move(message)), url_(std::move(url)), causa_(std::move(causa)) {}
  const std::string& URL() const noexcept { return url_; }
  const std::string& Causa() const noexcept { return causa_; }

 private:
  std::string url_;
  std::string causa_;
};

class EDUDeDFeExceptionTimeOut : public EDUDeDFeExceptionTransporte {
 public:
  using EDUDeDFeExceptionTransporte::EDUDeDFeExceptionTransporte;
};

// An error status that the web service behind the address did not write as its own
// answer: a gateway's 502, 503 or 504, or another 5xx whose body is no SOAP envelope
// (a proxy's HTML page, the page of the service's framework when it failed on this
// request, nothing at all). `status` is the HTTP status; `com_corpo`, whether anything
// but blanks came with it. A gateway's status, or nothing, says the service was not
// reached, as for a silent one: the next exchange would get the same. A page may also
// be the service failing on this one request.
class EDUDeDFeExceptionServicoIndisponivel : public EDUDeDFeExceptionTransporte {
 public:
  EDUDeDFeExceptionServicoIndisponivel(std::string message, std::string url, std::string causa, int status,
                                       bool com_corpo)
      : EDUDeDFeExceptionTransporte(std::move(message), std::move(url), std::move(causa)),
        status_(status),
        com_corpo_(com_corpo) {}
  int StatusHTTP() const noexcept { return status_; }
  bool ComCorpo() const noexcept { return com_corpo_; }

 private:
  int status_;
  bool com_corpo_;
};
