#!/usr/bin/env bash
# Every XML a demo database stores, through `nfe_xml check` (the schema as `nfe_xml
# validate` checks it, then the signatures as `nfe_xml verify` does): the local
# database's stored notes (nfce_notaeletronica_content) and the ERP's
# (SaleCustody.Xml). A note the demo stored in Windows-1252, as an older emitter did,
# is read as the program reads it: converted to UTF-8.
#
#   validar_demo.sh NFE_XML FOLDER [JOBS]
#
# FOLDER holds nfce_demo.db and TORVALHONET.db. Prints the counts; exits 1 when any
# document fails (the failures go to standard error). Its work is a few processes in
# all, not some for each file: on the default demo (5,639 documents), with 4 jobs, on
# 8 cores under a load average of 23 to 28, it took 3 min 13 s to 3 min 40 s with the
# test build's nfe_xml (sanitizers on) and 11 to 34 s with the release build's.
set -euo pipefail
nfe_xml="$1"
pasta="$2"
jobs="${3:-1}"
xml="$pasta/xml"
rm -rf "$xml"
mkdir -p "$xml/local" "$xml/erp"

# The local database's in one query, decoded by one process: one file per row, the
# key as its name, the Base64 text (lines joined) decoded.
sqlite3 -batch "$pasta/nfce_demo.db" \
  "select chaveEletronica || ' ' || replace(replace(xmlContent64, char(13), ''), char(10), '')
   from nfce_notaeletronica_content" |
  perl -MMIME::Base64 -ne '
    BEGIN { $pasta = shift }
    chomp;
    my ($chave, $base64) = split / /, $_, 2;
    open(my $f, ">:raw", "$pasta/$chave.xml") or die "$chave.xml: $!";
    print $f decode_base64($base64);
    close($f) or die "$chave.xml: $!";' "$xml/local"
# The ERP's in one query too: the first row of each key, its bytes as stored, written
# from inside the query.
erp_db=$(realpath "$pasta/TORVALHONET.db")
(cd "$xml/erp" && sqlite3 -batch "$erp_db" \
  "select writefile(SefazKey || '.xml', Xml)
   from (select SefazKey, Xml, min(rowid) from SaleCustody where Xml <> '' group by SefazKey)" >/dev/null)

# A file that is not UTF-8 is Windows-1252: written again as UTF-8, by one process.
cp1252=$(find "$xml" -name '*.xml' -print0 | perl -MEncode -0 -ne '
  chomp;
  my $nome = $_;
  my $bytes = do { local $/; open(my $f, "<:raw", $nome) or die "$nome: $!"; <$f> };
  next if eval { decode("UTF-8", $bytes, Encode::FB_CROAK | Encode::LEAVE_SRC); 1 };
  open(my $f, ">:raw", $nome) or die "$nome: $!";
  print $f encode("UTF-8", decode("cp1252", $bytes));
  close($f) or die "$nome: $!";
  $convertidos++;
  END { print $convertidos + 0 }')

# Many files to each process, JOBS processes at a time; one line a file comes back.
resultados=$(find "$xml" -name '*.xml' -print0 | xargs -0 -n 200 -P "$jobs" "$nfe_xml" check || true)
local_n=$(find "$xml/local" -name '*.xml' | wc -l)
erp_n=$(find "$xml/erp" -name '*.xml' | wc -l)
passaram=$(grep -c '^ok ' <<<"$resultados" || true)
falharam=$(grep -c '^falhou ' <<<"$resultados" || true)
echo "XML armazenados: $local_n na base local, $erp_n no ERP ($cp1252 gravados em Windows-1252)"
echo "validate e verify: $passaram passaram, $falharam falharam"
[ "$falharam" -eq 0 ] && [ "$passaram" -eq $((local_n + erp_n)) ]
