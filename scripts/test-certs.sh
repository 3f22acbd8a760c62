#!/usr/bin/env bash
# Certificates for tests of TLS links, made afresh in DIR (2 days valid):
#   ca.pem            a company CA
#   server.pem/.key   the server, for 127.0.0.1 and localhost, signed by ca.pem
#   wronghost.pem/.key  a server named only "outro.exemplo", signed by ca.pem
#   client.pem/.key   a client certificate signed by ca.pem
#   other-ca.pem      an unrelated CA that signed none of them
set -euo pipefail

dir=$(mkdir -p "${1:?usage: $0 DIR}" && cd "$1" && pwd)
cd "$dir"

ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
    -subj "/CN=$2" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}

signed() { # name subject-cn extensions
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
  printf '%s\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" \
    -days 2 -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

ca ca "Kestrova Test CA"
ca other-ca "Other Test CA"
signed server 127.0.0.1 "subjectAltName=IP:127.0.0.1,DNS:localhost
extendedKeyUsage=serverAuth"
signed wronghost outro.exemplo "subjectAltName=DNS:outro.exemplo
extendedKeyUsage=serverAuth"
signed client kestrova "extendedKeyUsage=clientAuth"
chmod 600 ./*.key
