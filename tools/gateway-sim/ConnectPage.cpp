/*
 * Builds the HTML page for one company as a single UTF-8 byte string. The connected flag picks one
 * of two fragments, a confirmation or a form with the button, and that fragment is set into a
 * fixed frame beside the company's number. Nothing is stored here, so the caller must settle the
 * state before asking for the page.
 */
#include "ConnectPage.h"

using namespace Qt::StringLiterals;

QByteArray connectPage(const QString& cnpj, bool connected) {
    const QString state =
        connected ? u"<p id=\"situacao\" class=\"ok\">Número conectado!</p>\n"
                    u"<p>Você já pode fechar esta janela.</p>\n"_s
                  : u"<p id=\"situacao\">Número não conectado.</p>\n"
                    u"<p>Clique em <strong>Conectar</strong> para conectar o número de WhatsApp "
                    u"da empresa.</p>\n"
                    u"<form method=\"post\"><button type=\"submit\" id=\"conectar\">Conectar"
                    u"</button></form>\n"_s;
    // The adjacent literals join into one template before arg() runs. Both values go in through
    // one arg() call, so a "%2" inside the number is not taken for a placeholder. Only the number
    // is escaped, since it comes from the request while `state` is markup.
    const QString page = u"<!DOCTYPE html>\n"
                         u"<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n"
                         u"<title>Conectar WhatsApp</title>\n"
                         // An icon, as a real gateway's page has (browsers keep page icons
                         // apart from their cache).
                         u"<link rel=\"icon\" href=\"data:image/png;base64,"
                         u"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQ"
                         u"DwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">\n"
                         u"<style>body{font-family:sans-serif;margin:2em;color:#222}"
                         u"button{font-size:1.2em;padding:.5em 2em}.ok{color:#137333;"
                         u"font-weight:bold}</style>\n</head>\n<body>\n"
                         u"<h1>Conectar o WhatsApp da empresa</h1>\n"
                         u"<p>CNPJ: <strong>%1</strong></p>\n%2"
                         u"<p><small>Gateway de mensagens simulado (Kestrova)</small></p>\n"
                         u"</body>\n</html>\n"_s.arg(cnpj.toHtmlEscaped(), state);
    return page.toUtf8();
}
