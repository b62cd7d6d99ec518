#!/usr/bin/env bash
# Instructions per call of the work the NF-e benchmarks time, counted by callgrind,
# and the ratios the issues set targets for. Usage: bench/instrucoes.sh BUILD_DIR [VEZES]
# (BUILD_DIR a release build with the benchmarks, as in the README).
set -euo pipefail
build=${1:?usage: bench/instrucoes.sh BUILD_DIR [VEZES]}
vezes=${2:-5}
saida=$(mktemp -d)
trap 'rm -rf "$saida"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$saida/cg.%p" "$build/bench/bench_instrucoes" "$vezes" \
  >/dev/null 2>"$saida/valgrind.log" || { cat "$saida/valgrind.log" >&2; exit 1; }
declare -A ir
for f in "$saida"/cg.*.*; do
  nome=$(sed -n 's/^desc: Trigger: Client Request: \(.*\) [0-9]*$/\1/p' "$f")
  total=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$f")
  [ -n "$nome" ] && ir[$nome]=$((total / vezes))
done
for nota in NFCe10 NFe990; do
  for t in Modelo LibXml2 LerEscrever Escrever LibXml2Texto TrabalhoNu Assinador; do
    printf '%-20s %14d Ir/call\n' "$nota/$t" "${ir[$nota/$t]}"
  done
done
for nota in NFCe10 NFe990; do
  awk -v n="$nota" -v m="${ir[$nota/Modelo]}" -v b="${ir[$nota/LibXml2]}" -v le="${ir[$nota/LerEscrever]}" \
    -v bt="${ir[$nota/LibXml2Texto]}" -v a="${ir[$nota/Assinador]}" -v nu="${ir[$nota/TrabalhoNu]}" 'BEGIN {
    printf "%s: read / parse+serialise = %.3f (target 1.2); read+write / parse+serialise = %.3f (target 1.5); signer / bare work = %.3f (target 1.3)\n", n, m / b, le / bt, a / nu }'
done
