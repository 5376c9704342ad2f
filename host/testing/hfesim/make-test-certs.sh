#!/usr/bin/env bash
# Makes throw-away TLS material for the HFE simulator and the tests, into DIR:
#   ca.crt ca.key            the test CA of client certificates (the simulator's --ca)
#   server-ca.crt            the CA of the simulator's certificate (clients trust it)
#   server.crt server.key    the simulator's certificate (127.0.0.1, ::1, localhost)
#   client.crt client.key    a client certificate of the test CA
#   client.p12               that client certificate and key, protected by PASSWORD
#   rogue.p12                a client certificate the test CA never signed (same PASSWORD)
# Usage: make-test-certs.sh DIR [PASSWORD]   (the password defaults to "test-password")
# Nothing made here may be committed: the private keys are generated on every run.
set -euo pipefail
dir=${1:?usage: make-test-certs.sh DIR [PASSWORD]}
pass=${2:-test-password}
days=30
mkdir -p "$dir"
cd "$dir"
umask 077

quiet() { "$@" >/dev/null 2>&1 || { echo "make-test-certs: failed: $*" >&2; exit 1; }; }

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days "$days" \
  -subj "/CN=Selvaran Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout server-ca.key -out server-ca.crt -days "$days" \
  -subj "/CN=Selvaran Test Server CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

quiet openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost"
printf 'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > server.ext
quiet openssl x509 -req -in server.csr -CA server-ca.crt -CAkey server-ca.key -CAcreateserial -out server.crt \
  -days "$days" -extfile server.ext

quiet openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr -subj "/CN=Selvaran Test Client"
printf 'extendedKeyUsage=clientAuth\nbasicConstraints=CA:FALSE\n' > client.ext
quiet openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out client.crt \
  -days "$days" -extfile client.ext
quiet openssl pkcs12 -export -inkey client.key -in client.crt -name "Selvaran Test Client" \
  -out client.p12 -passout "pass:$pass"

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout rogue.key -out rogue.crt -days "$days" \
  -subj "/CN=Rogue Client"
quiet openssl pkcs12 -export -inkey rogue.key -in rogue.crt -name "Rogue Client" \
  -out rogue.p12 -passout "pass:$pass"

rm -f ./*.csr ./*.ext ./*.srl rogue.key rogue.crt server-ca.key
echo "$dir"
