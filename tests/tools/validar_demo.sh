#!/usr/bin/env bash
# Every XML a demo database stores, through `nfe_xml validate` and `nfe_xml verify`:
# the local database's stored notes (nfce_notaeletronica_content) and the ERP's
# (SaleCustody.Xml). A note the demo stored in Windows-1252, as an older emitter did,
# is read as the program reads it: converted to UTF-8.
#
#   validar_demo.sh NFE_XML FOLDER [JOBS]
#
# FOLDER holds nfce_demo.db and TORVALHONET.db. Prints the counts; exits 1 when any
# document fails (the failures go to standard error).
set -euo pipefail
nfe_xml="$1"
pasta="$2"
jobs="${3:-1}"
xml="$pasta/xml"
rm -rf "$xml"
mkdir -p "$xml/local" "$xml/erp"

# One file per row: the key as its name, the Base64 text (lines joined) decoded.
sqlite3 -batch "$pasta/nfce_demo.db" \
  "select chaveEletronica || ' ' || replace(replace(xmlContent64, char(13), ''), char(10), '')
   from nfce_notaeletronica_content" |
  while read -r chave base64; do printf '%s' "$base64" | base64 -d >"$xml/local/$chave.xml"; done
# The ERP's in one query too (one sqlite3 per key took most of half an hour): the first
# row of each key, its bytes as stored, written from inside the query.
erp_db=$(realpath "$pasta/TORVALHONET.db")
(cd "$xml/erp" && sqlite3 -batch "$erp_db" \
  "select writefile(SefazKey || '.xml', Xml)
   from (select SefazKey, Xml, min(rowid) from SaleCustody where Xml <> '' group by SefazKey)" >/dev/null)

cp1252=0
for f in "$xml"/local/*.xml "$xml"/erp/*.xml; do
  if ! iconv -f UTF-8 -t UTF-8 "$f" >/dev/null 2>&1; then
    iconv -f WINDOWS-1252 -t UTF-8 "$f" >"$f.utf8" && mv "$f.utf8" "$f"
    cp1252=$((cp1252 + 1))
  fi
done

checar() {
  local f="$1" saida
  if ! saida=$("$nfe_xml" validate "$f" 2>&1); then echo "validate $f: $saida" >&2; echo F; return; fi
  if ! saida=$("$nfe_xml" verify "$f" 2>&1); then echo "verify $f: $saida" >&2; echo F; return; fi
  echo P
}
export -f checar
export nfe_xml
resultados=$(find "$xml" -name '*.xml' -print0 | xargs -0 -n1 -P "$jobs" bash -c 'checar "$0"')
local_n=$(find "$xml/local" -name '*.xml' | wc -l)
erp_n=$(find "$xml/erp" -name '*.xml' | wc -l)
passaram=$(grep -c P <<<"$resultados" || true)
falharam=$(grep -c F <<<"$resultados" || true)
echo "XML armazenados: $local_n na base local, $erp_n no ERP ($cp1252 gravados em Windows-1252)"
echo "validate e verify: $passaram passaram, $falharam falharam"
[ "$falharam" -eq 0 ] && [ "$passaram" -eq $((local_n + erp_n)) ]
