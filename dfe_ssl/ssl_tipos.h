#pragma once
// The choices of the secure-transport front and of its providers. The order of every
// enumeration is the one settings files store as ordinal numbers, so values of
// providers this build does not carry stay in place and settings stay readable.
#include <string>

#include "nfe/util/digest.h"

// The one-knob choice of the component settings; the front itself has no such property.
enum TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };

enum TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt, cryCNGCrypt };

enum TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };

enum TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };

enum TSSLHashOutput { outHexa, outBase64, outBinary };

enum TSSLC14NMode { cmC14N_1_0, cmC14N_EXCLUSIVE };

enum TSSLStoreLocation { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };

enum TSSLTipoCertificado { tpcDesconhecido, tpcA1, tpcA3 };

// The protocol the HTTPS transport negotiates; LT_all lets the library choose.
enum TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };

// Value names, as messages and settings files spell them.
std::string SSLCryptLibToStr(TSSLCryptLib value);
std::string SSLHttpLibToStr(TSSLHttpLib value);
std::string SSLXmlSignLibToStr(TSSLXmlSignLib value);
std::string SSLTypeToStr(TSSLType value);
std::string SSLDgstToStr(TSSLDgst value);
