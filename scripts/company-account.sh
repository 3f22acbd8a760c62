#!/usr/bin/env bash
# Gives one company a database account of its own that sees only that company's rows, for
# Kestrova (the program and kestrova-cli) to use in place of the shared login.
#
#   scripts/company-account.sh [--database BANCO] [--schema ESQUEMA] [--host ORIGEM] [--print]
#                              EMPRESA CONTA [-- OPÇÕES DO mariadb]
#
# EMPRESA is the company's `codigo` in `cliente`; CONTA the new account's name; its password
# is the first line of standard input (never on the command line). The shared tables stay in
# BANCO (default chatbot); the account gets the schema ESQUEMA (default BANCO_empresa_EMPRESA)
# with one view per table the program uses, each limited to the company's rows, and only the
# rights the program needs there: to read them, and to update the columns a dispatch and the
# settings window write. It has no right at all on BANCO, so the plain mariadb client with it
# cannot read another company's rows either. The account may connect from ORIGEM (default %,
# anywhere; give the program's computer, for example 192.0.2.10). Then in that company's
# ERP.INI: DATABASE=ESQUEMA, USER=CONTA, PASSWORD=its password (protected at the next save).
#
# Run it as a database administrator: the options after "--" go to the mariadb client
# (default: none, the client's own defaults), for example
#   echo 'senha-da-padaria' | scripts/company-account.sh 1 padaria -- -uroot -p
# Running it again for the same company replaces the views and sets the password anew.
# --print writes the SQL to standard output instead of running it (the password included).
# `catalogo`, which no company owns and no command of the program uses, is left out.
set -euo pipefail

usage() {
  sed -n '2,27s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

database=chatbot
schema=
origin=%
print=0
while (($#)); do
  case $1 in
  --database) database=${2:?}; shift 2 ;;
  --schema) schema=${2:?}; shift 2 ;;
  --host) origin=${2:?}; shift 2 ;;
  --print) print=1; shift ;;
  -h | --help) usage ;;
  --) break ;;
  -*) echo "company-account: opção desconhecida: $1" >&2; usage ;;
  *) break ;;
  esac
done
(($# >= 2)) || usage
company=$1
account=$2
shift 2
if (($#)); then
  [ "$1" = -- ] || usage
  shift
fi

[[ $company =~ ^[1-9][0-9]{0,9}$ ]] || { echo "company-account: EMPRESA deve ser o código numérico da empresa: $company" >&2; exit 2; }
schema=${schema:-${database}_empresa_$company}
for name in "$database" "$schema" "$account"; do
  [[ $name =~ ^[A-Za-z0-9_]{1,64}$ ]] ||
    { echo "company-account: nome inválido (só letras, dígitos e _): $name" >&2; exit 2; }
done
[[ $origin =~ ^[A-Za-z0-9_.%:-]{1,255}$ ]] || { echo "company-account: ORIGEM inválida: $origin" >&2; exit 2; }

IFS= read -r password || true
[ -n "$password" ] || { echo "company-account: a senha da conta (primeira linha da entrada) está vazia" >&2; exit 2; }
# A string literal for SQL: backslashes and quotes doubled.
quoted=${password//\\/\\\\}
quoted=${quoted//\'/\'\'}

b="\`$database\`"
s="\`$schema\`"
who="'$account'@'$origin'"

# The company's rows: its own row of cliente, its campaign rows, the links of those rows, the
# contacts those links reach, and the media those rows point to. The views read the shared
# tables with the rights of whoever runs this script (SQL SECURITY DEFINER). The account may
# update only the columns the program writes, none of those the views select by (codigo,
# empresa, disparo, contato, imagem), so no update moves a row into or out of its sight.
sql=$(cat <<SQL
CREATE DATABASE IF NOT EXISTS $s;
CREATE OR REPLACE SQL SECURITY DEFINER VIEW $s.cliente AS
  SELECT * FROM $b.cliente WHERE codigo = $company;
CREATE OR REPLACE SQL SECURITY DEFINER VIEW $s.whatsap_disparo AS
  SELECT * FROM $b.whatsap_disparo WHERE empresa = $company;
CREATE OR REPLACE SQL SECURITY DEFINER VIEW $s.whatsap_disparo_contatos AS
  SELECT * FROM $b.whatsap_disparo_contatos
  WHERE disparo IN (SELECT codigo FROM $b.whatsap_disparo WHERE empresa = $company);
CREATE OR REPLACE SQL SECURITY DEFINER VIEW $s.whatsap_contatos AS
  SELECT * FROM $b.whatsap_contatos
  WHERE codigo IN (SELECT dc.contato FROM $b.whatsap_disparo_contatos dc
                   JOIN $b.whatsap_disparo d ON d.codigo = dc.disparo
                   WHERE d.empresa = $company);
CREATE OR REPLACE SQL SECURITY DEFINER VIEW $s.midia AS
  SELECT * FROM $b.midia
  WHERE codigo IN (SELECT imagem FROM $b.whatsap_disparo WHERE empresa = $company);
CREATE USER IF NOT EXISTS $who IDENTIFIED BY '$quoted';
ALTER USER $who IDENTIFIED BY '$quoted';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM $who;
GRANT SELECT ON $s.cliente TO $who;
GRANT SELECT ON $s.whatsap_disparo TO $who;
GRANT SELECT ON $s.whatsap_disparo_contatos TO $who;
GRANT SELECT ON $s.whatsap_contatos TO $who;
GRANT SELECT ON $s.midia TO $who;
GRANT UPDATE (disparos_quebra, disparos_tempo_quebra, disparos_tempo, diretorio_imagem)
  ON $s.cliente TO $who;
GRANT UPDATE (status) ON $s.whatsap_disparo TO $who;
GRANT UPDATE (enviado, data, hora) ON $s.whatsap_disparo_contatos TO $who;
GRANT UPDATE (id_whatsap, ativo) ON $s.whatsap_contatos TO $who;
SQL
)

if ((print)); then
  printf '%s\n' "$sql"
else
  printf '%s\n' "$sql" | mariadb "$@"
  echo "company-account: conta $who criada para a empresa $company, esquema $schema sobre $database."
  echo "No ERP.INI dessa empresa: DATABASE=$schema, USER=$account e PASSWORD=a senha dada."
fi
