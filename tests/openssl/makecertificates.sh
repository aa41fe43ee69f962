#!/usr/bin/env bash
# Makes the test certificates and keys in the directory given (nothing of it is
# committed): a CA, a server certificate with several alternative names, an
# alternative certificate chosen by SNI, a certificate with only a common name,
# an IDN one, two with chosen validity dates, and a key that belongs to none.
set -euo pipefail
cd "$1"
ossl() { openssl "$@" 2>/dev/null; }
ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256)

ossl req -x509 "${ec[@]}" -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Kestrom Test CA"

# A leaf signed by the CA: name, subject, extensions.
# P-256 keys are quick to make; the server's is RSA, which the NULL-cipher suites need.
leaf() {
  local key=("${ec[@]}")
  [ -n "${RSA:-}" ] && key=(-newkey rsa:2048)
  ossl req -new "${key[@]}" -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
  printf '%s\n' "$3" > "$1.ext"
  ossl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$1.ext" -out "$1.pem"
}
RSA=1 leaf server "/C=DE/ST=Berlin/L=Berlin/O=Kestrom Test/OU=Mail/CN=mail.example.com" \
  "subjectAltName=DNS:mail.example.com,DNS:*.example.com,DNS:other.example.net,IP:192.0.2.1
keyUsage=digitalSignature,keyEncipherment"
leaf alternative "/CN=sni.example.com" "subjectAltName=DNS:sni.example.com"
leaf idn "/CN=IDN test" "subjectAltName=DNS:xn--mller-kva.de,DNS:*.xn--bcher-kva.de"
leaf address "/CN=192.0.2.7" "subjectAltName=IP:192.0.2.8"
leaf commonname "/CN=cnonly.example.com" "basicConstraints=CA:FALSE"
ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out other.key

# Validity dates chosen to the second, signed by the CA tool.
mkdir -p ca && : > ca/index.txt && echo 01 > ca/serial
cat > ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
database = ca/index.txt
new_certs_dir = ca
serial = ca/serial
default_md = sha256
policy = anything
unique_subject = no
[ anything ]
commonName = supplied
CNF
dated() {
  ossl req -new "${ec[@]}" -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1.example.com"
  ossl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in "$1.csr" -out "$1.pem" -notext \
    -startdate "$2" -enddate "$3"
}
dated late 691231235959Z 20510615123456Z
dated early 700101000000Z 20991231235959Z
