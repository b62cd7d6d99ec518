#pragma once
// Digest choices of the signing layer, in its published order. They live below the
// secure transport because the signature template the XML writer builds names its
// digest; the transport's other choices are in dfe_ssl/ssl_tipos.h.

enum TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
