#!/usr/bin/env bash
# The XML export counted in instructions by callgrind (bench_export_zip --instrucoes):
# each dump's total, all threads included, and the ratios the export is held to, a
# figure that stays the same whatever else the machine runs. Usage:
#   bench/instrucoes_export.sh BUILD_DIR   (a release build with the benchmarks)
# Prefix it with `taskset -c 0,1` for a till of two cores: the export then starts the
# workers two processors allow.
set -euo pipefail
build=${1:?usage: bench/instrucoes_export.sh BUILD_DIR}
programa=$(realpath "$build/bench/bench_export_zip")
saida=$(mktemp -d)
trap 'rm -rf "$saida"' EXIT
(cd "$saida" && valgrind --tool=callgrind --instr-atstart=no "$programa" --instrucoes >/dev/null 2>valgrind.log) ||
  { cat "$saida/valgrind.log" >&2; exit 1; }
declare -A ir
for f in "$saida"/callgrind.out.*.*; do
  nome=$(sed -n 's/^desc: Trigger: Client Request: \(.*\)$/\1/p' "$f")
  total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$f")
  [ -n "$nome" ] && ir[$nome]=$total
done
for nome in ExportarZip ExportarZipOdbc ExportarZipOdbcUtf16 LerXml LerXmlOdbc LerXmlOdbcUtf16 DeflateZlib; do
  printf '%-22s %16d Ir\n' "$nome" "${ir[$nome]}"
done
awk -v e="${ir[ExportarZip]}" -v o="${ir[ExportarZipOdbc]}" -v o16="${ir[ExportarZipOdbcUtf16]}" \
  -v l="${ir[LerXml]}" -v lo="${ir[LerXmlOdbc]}" -v lo16="${ir[LerXmlOdbcUtf16]}" -v d="${ir[DeflateZlib]}" 'BEGIN {
  printf "export/deflate %.2f (target 1.3)  export/(read+deflate) %.2f\n", e / d, e / (l + d)
  printf "odbc/direct %.2f  odbc utf-16/direct %.2f\n", o / e, o16 / e
  printf "the driver'"'"'s reading (read through ODBC less read direct): share of the odbc export %.2f, of the utf-16 one %.2f; the export through ODBC without it over direct %.2f, utf-16 %.2f\n", (lo - l) / o, (lo16 - l) / o16, (o - (lo - l)) / e, (o16 - (lo16 - l)) / e
}'
