#!/usr/bin/python3
"""Drives the running program as a user would and measures how long its window stops
answering, for bench/window-stall/run.sh (which starts everything it needs).

The probe (a process of its own, `window_stall.py probe FILE`) asks the program every 50 ms
for the place of its "Parar serviço" button over the accessibility bus. Only the window's
thread answers that, so the answer's wait is how long the window was stopped at that moment
(on an idle window it is the bus's own cost, about a millisecond: the "parado" phase).

The driver goes through the phases one after another and notes when each began and ended:
  parado                       the main window, untouched, 5 s
  abrir a configuração         Menu > Configuração, user and password typed
  login                        "Login" until the campaign list shows
  escolha da campanha          the campaign chosen from its list's context menu, its box
                               confirmed
  iniciar serviço              "Iniciar serviço" until the status label says the number is
                               connected
  iniciar disparo              "Iniciar disparo da campanha:" until the gateway has the first
                               message
  disparo de 20 contatos       from there until the 20th message and the run's "Resumo:" line
  novo disparo, 3 contatos     the campaign set pending again, "Iniciar disparo" until 3 more
                               messages
  pausa com o banco congelado  the delay proxy freezes (SIGUSR1), 1.5 s later a click on
                               "Parar serviço", its box confirmed as soon as it shows; the
                               proxy thaws at the run's "Disparo pausado" line, or 40 s after
                               the freeze
Clicks and keys go to the X server (XTest), as a user's do. The table gives, for each phase,
its length, the probe's answers whose wait overlaps it, the longest, the 95th percentile and
the median of their waits (the part within the phase), how many were over 50 ms and their
median (during the dispatch, about one a contact); then the times from the clicks to what
they do.
A stall shorter than the probe's period can fall between two questions; a long one is seen
whole, by the question that waits on it. `window_stall.py table WORK` prints the table again
from a run's folder (probe.txt and phases.json).
"""
import argparse
import json
import os
import shlex
import signal
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Nothing compiled is left in the source folder.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xinput  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from a11y_tree import program, walk  # noqa: E402

MAIN_TITLE = "Chatbot TAVORIN"
SETTINGS_TITLE = "Login / Configurações"
BOX_TITLE = "Kestrova"
PROBE_BUTTON = "Parar serviço"
PERIOD_S = 0.05
# Waits longer than this are counted apart: the dispatch's target for the window's stalls.
LONG_MS = 50
CONTACTS = 20
FREEZE_LIMIT_S = 40.0
# A call that waits on a stopped window must wait as long as the window does.
CALL_TIMEOUT_MS = 120000


def now():
    return time.monotonic()


# --- the accessibility bus -------------------------------------------------------------------

def find(root, role, name=None, showing=False):
    for node in walk(root):
        try:
            if node.get_role() != role or (name is not None and node.get_name() != name):
                continue
            if showing and not is_showing(node):
                continue
            return node
        except gi.repository.GLib.Error:
            continue
    return None


def is_showing(node):
    node.clear_cache()
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def centre(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x + box.width // 2, box.y + box.height // 2


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) or ""


# The program's process: a wait ends when it is gone.
APP_PID = None


def wait_for(what, test, limit_s=30.0, every_s=0.05):
    end = now() + limit_s
    while now() < end:
        if APP_PID is not None and not os.path.exists(f"/proc/{APP_PID}"):
            raise RuntimeError(f"o programa terminou enquanto eu esperava por {what}")
        value = test()
        if value:
            return value
        time.sleep(every_s)
    raise RuntimeError(f"esperei {limit_s:.0f} s por {what}")


# --- the probe --------------------------------------------------------------------------------

def probe(path):
    """Every PERIOD_S, the wait for the button's place: lines "START_S WAIT_MS OK" in `path`
    (START_S on the monotonic clock the driver uses, OK 0 when the call failed)."""
    Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
    button = wait_for("o botão do programa", lambda: (app := program()) and find(
        app, Atspi.Role.PUSH_BUTTON, PROBE_BUTTON), 60, 0.2)
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))
    with open(path, "w", buffering=1) as out:
        next_at = now()
        while running[0]:
            start = now()
            ok = 1
            try:
                button.get_extents(Atspi.CoordType.SCREEN)
            except gi.repository.GLib.Error:
                ok = 0
            out.write(f"{start:.6f} {(now() - start) * 1000:.3f} {ok}\n")
            next_at = max(next_at + PERIOD_S, now())
            time.sleep(max(0.0, next_at - now()))
    return 0


# --- the driver -------------------------------------------------------------------------------

class Thaw:
    """Thaws the delay proxy once, noting when."""

    def __init__(self, proxy_pid):
        self.proxy_pid = proxy_pid
        self.at = float("inf")
        self.lock = threading.Lock()

    def __call__(self):
        with self.lock:
            if self.at == float("inf"):
                os.kill(self.proxy_pid, signal.SIGUSR2)
                self.at = now()


class Driver:
    def __init__(self, args):
        self.args = args
        self.x = xinput.Display()
        self.phases = []  # (name, start, end)
        self.moments = []  # (what, seconds or text)
        self.requests = os.path.join(args.work, "gateway-requests.jsonl")

    def note_load(self, when):
        with open("/proc/loadavg", encoding="ascii") as load:
            self.moments.append((f"carga da máquina (loadavg, 1 min) {when}",
                                 load.read().split()[0]))

    def phase(self, name, start, end):
        self.phases.append((name, start, end))
        print(f"window-stall: {name}: {end - start:.2f} s", file=sys.stderr)

    def sends(self):
        try:
            with open(self.requests, encoding="utf-8") as log:
                return sum('"/api/whatsapp_envio"' in line for line in log)
        except FileNotFoundError:
            return 0

    def has_window(self, title):
        return any(t.startswith(title) for t in self.x.titles())

    def no_box(self, where):
        if self.has_window(BOX_TITLE):
            raise RuntimeError(f"apareceu uma mensagem inesperada ({where})")

    def sql(self, statements):
        subprocess.run(shlex.split(self.args.db_sql) + ["kestrova_demo"], input=statements,
                       text=True, check=True)

    def type_text(self, text):
        for char in text:
            self.x.key(char)
            time.sleep(0.03)

    def confirm_box(self):
        """Presses Return on the message box once it shows (the box has the focus)."""
        wait_for("a caixa de mensagem", lambda: self.has_window(BOX_TITLE), 30, 0.01)
        time.sleep(0.2)
        self.x.key("Return")
        wait_for("o fechamento da caixa", lambda: not self.has_window(BOX_TITLE), 30)

    def run(self):
        Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
        app = wait_for("o programa no barramento de acessibilidade", program, 60, 0.2)
        wait_for("os botões da janela principal",
                 lambda: find(app, Atspi.Role.PUSH_BUTTON, PROBE_BUTTON), 60, 0.2)
        wait_for("a janela principal", lambda: self.has_window(MAIN_TITLE), 30)
        time.sleep(1)
        frame = find(app, Atspi.Role.FRAME)
        # The main window stays where it is: its buttons' places are read once, while it answers.
        places = {name: centre(find(frame, Atspi.Role.PUSH_BUTTON, name))
                  for name in ("Iniciar serviço", "Iniciar disparo da campanha:", PROBE_BUTTON)}
        status = find(frame, Atspi.Role.LABEL, "OFFLINE")
        log = find(frame, Atspi.Role.TEXT)
        menu = find(frame, Atspi.Role.MENU_ITEM, "Menu")

        probe_file = os.path.join(self.args.work, "probe.txt")
        prober = subprocess.Popen([sys.executable, os.path.abspath(__file__), "probe", probe_file])
        try:
            wait_for("a primeira resposta da sonda",
                     lambda: os.path.exists(probe_file) and os.path.getsize(probe_file) > 0, 60)
            self.note_load("no início")
            self.steps(app, places, status, log, menu)
            self.note_load("no fim")
        finally:
            prober.terminate()
            prober.wait()
            self.save()
        return self.table(probe_file)

    def steps(self, app, places, status, log, menu):
        # Untouched.
        start = now()
        time.sleep(5)
        self.phase("parado", start, now())

        # Login.
        start = now()
        self.x.click(*centre(menu))
        item = wait_for("o item Configuração", lambda: find(
            app, Atspi.Role.MENU_ITEM, "Configuração", showing=True), 10)
        self.x.click(*centre(item))
        wait_for("a janela de configuração", lambda: self.has_window(SETTINGS_TITLE), 30)
        dialog = wait_for("a janela de configuração", lambda: find(app, Atspi.Role.DIALOG,
                                                                     SETTINGS_TITLE), 30)
        user = wait_for("o campo Usuário", lambda: find(dialog, Atspi.Role.TEXT, "Usuário",
                                                        showing=True), 30)
        self.x.click(*centre(user))
        self.type_text("demo")
        self.x.key("Tab")
        self.type_text("demo")
        login = find(dialog, Atspi.Role.PUSH_BUTTON, "Login")
        tables = [node for node in walk(dialog) if node.get_role() == Atspi.Role.TABLE]
        campaigns = tables[-1]
        time.sleep(0.3)
        pressed = now()
        self.phase("abrir a configuração", start, pressed)
        self.x.click(*centre(login))
        wait_for("a lista de campanhas", lambda: is_showing(campaigns), 60, 0.02)
        done = now()
        self.no_box("login")
        self.moments.append(("Login: do clique à lista de campanhas", done - pressed))
        time.sleep(0.5)
        self.phase("login", pressed, now())

        # The campaign: its row's context menu, the box "Campanha: 3".
        start = now()
        row = wait_for("a campanha na lista", lambda: find(campaigns, Atspi.Role.TABLE_CELL,
                                                           "Café da manhã especial"), 30)
        # The row chosen, its context menu from the keyboard (the menu's one item, "Definir
        # esta campanha para disparos", is not on the accessibility bus).
        self.x.click(*centre(row))
        time.sleep(0.3)
        self.x.key("Menu")
        time.sleep(0.5)
        self.x.key("Down")
        self.x.key("Return")
        self.confirm_box()
        wait_for("o fechamento da configuração", lambda: not self.has_window(SETTINGS_TITLE), 30)
        time.sleep(0.5)
        self.phase("escolha da campanha", start, now())

        # Iniciar serviço: the gateway says the number is connected.
        start = now()
        self.x.click(*places["Iniciar serviço"])

        def connected():
            status.clear_cache()
            return status.get_name() not in ("OFFLINE", "")
        wait_for("o status conectado", connected, 30, 0.02)
        self.moments.append(("Iniciar serviço: do clique ao status", now() - start))
        self.no_box("iniciar serviço")
        time.sleep(0.5)
        self.phase("iniciar serviço", start, now())

        # Iniciar disparo, and the 20 contacts.
        start = now()
        self.x.click(*places["Iniciar disparo da campanha:"])
        wait_for("o primeiro envio", lambda: self.sends() >= 1, 60, 0.01)
        first = now()
        self.moments.append(("Iniciar disparo: do clique ao 1º envio", first - start))
        self.phase("iniciar disparo", start, first)
        wait_for("os 20 envios", lambda: self.sends() >= CONTACTS, 120, 0.1)
        wait_for("a linha Resumo", lambda: "Resumo:" in text_of(log), 60, 0.2)
        self.no_box("disparo")
        self.phase("disparo de 20 contatos", first, now())
        time.sleep(1)

        # Parar serviço with the database frozen.
        self.sql("UPDATE whatsap_disparo_contatos SET enviado = 'N', data = NULL, hora = NULL;"
                 "UPDATE whatsap_disparo SET status = 'A';")
        sent = self.sends()
        start = now()
        self.x.click(*places["Iniciar disparo da campanha:"])
        wait_for("3 envios", lambda: self.sends() >= sent + 3, 60, 0.01)
        os.kill(self.args.proxy_pid, signal.SIGUSR1)
        frozen = now()
        self.phase("novo disparo, 3 contatos", start, frozen)
        time.sleep(1.5)
        self.x.click(*places[PROBE_BUTTON])
        clicked = now()
        # The proxy stays frozen until the run has paused, or FREEZE_LIMIT_S after the freeze
        # (a thread of its own thaws it: a question to a stopped window waits here).
        thaw = Thaw(self.args.proxy_pid)
        timer = threading.Timer(FREEZE_LIMIT_S - (now() - frozen), thaw)
        timer.start()
        try:
            wait_for("a caixa \"Pausando campanha....\"", lambda: self.has_window(BOX_TITLE),
                     FREEZE_LIMIT_S + 60, 0.005)
            shown = now()
            self.x.key("Return")

            def paused_line():
                # A box that took the key before it had the focus is confirmed again.
                if now() - shown > 1 and self.has_window(BOX_TITLE):
                    self.x.key("Return")
                return "Disparo pausado" in text_of(log)
            wait_for("a linha Disparo pausado", paused_line, FREEZE_LIMIT_S + 60, 0.02)
            paused = now()
        finally:
            timer.cancel()
            thaw()

        def when(moment):
            return ("com o banco congelado" if moment < thaw.at
                    else f"depois do descongelamento (aos {thaw.at - frozen:.0f} s)")
        self.moments.append(("Parar serviço, banco congelado: do clique à caixa "
                             "\"Pausando campanha....\"", shown - clicked))
        self.moments.append(("  a caixa apareceu", when(shown)))
        self.moments.append(("Parar serviço, banco congelado: do clique à linha "
                             "\"Disparo pausado\" (caixa fechada ao aparecer)", paused - clicked))
        self.moments.append(("  a linha apareceu", when(paused)))
        time.sleep(0.5)
        self.phase("pausa com o banco congelado", frozen, now())

    def save(self):
        with open(os.path.join(self.args.work, "phases.json"), "w", encoding="utf-8") as out:
            json.dump({"title": self.args.title, "delay_ms": self.args.delay_ms,
                       "phases": self.phases, "moments": self.moments}, out, ensure_ascii=False)

    def table(self, probe_file):
        samples = []
        with open(probe_file, encoding="utf-8") as lines:
            for line in lines:
                start, wait, ok = line.split()
                samples.append((float(start), float(wait), ok == "1"))
        out = [f"# Paradas da janela — {self.args.title}", "",
               f"Banco atrás do proxy de atraso: {self.args.delay_ms} ms em cada sentido "
               f"({2 * self.args.delay_ms} ms ida e volta). Sonda a cada "
               f"{PERIOD_S * 1000:.0f} ms: espera da resposta da janela (ms).", "",
               "| fase | duração (s) | respostas | maior espera (ms) | p95 (ms) | mediana (ms) "
               f"| > {LONG_MS} ms: quantas (mediana, ms) |",
               "|---|---:|---:|---:|---:|---:|---:|"]
        for name, start, end in self.phases:
            # A question counts in each phase its wait overlaps, with the part of the wait
            # that fell within the phase: a stall that began before the phase still stopped
            # the window during it, and one that goes on after it counts in the next phase.
            within = [((min(s + w / 1000, end) - max(s, start)) * 1000, ok)
                      for s, w, ok in samples if s < end and s + w / 1000 >= start]
            waits = sorted(w for w, _ in within)
            failed = sum(1 for _, ok in within if not ok)
            if not waits:
                out.append(f"| {name} | {end - start:.1f} | 0 | — | — | — | — |")
                continue
            p95 = waits[min(len(waits) - 1, max(0, -(-95 * len(waits) // 100) - 1))]
            median = waits[(len(waits) - 1) // 2]
            long_ones = [w for w in waits if w > LONG_MS]
            long_text = (f"{len(long_ones)} (mediana {long_ones[(len(long_ones) - 1) // 2]:.0f})"
                         if long_ones else "0")
            note = f" ({failed} sem resposta)" if failed else ""
            out.append(f"| {name} | {end - start:.1f} | {len(waits)}{note} | {waits[-1]:.0f} | "
                       f"{p95:.0f} | {median:.1f} | {long_text} |")
        out += ["", "| momento | s |", "|---|---:|"]
        for what, value in self.moments:
            out.append(f"| {what} | {value:.2f} |" if isinstance(value, float)
                       else f"| {what} | {value} |")
        return "\n".join(out) + "\n"


def main():
    if sys.argv[1:2] == ["probe"]:
        return probe(sys.argv[2])
    if sys.argv[1:2] == ["table"]:
        with open(os.path.join(sys.argv[2], "phases.json"), encoding="utf-8") as saved:
            run = json.load(saved)
        driver = Driver.__new__(Driver)
        driver.args = argparse.Namespace(title=run["title"], delay_ms=run["delay_ms"])
        driver.phases = run["phases"]
        driver.moments = run["moments"]
        print(driver.table(os.path.join(sys.argv[2], "probe.txt")), end="")
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--proxy-pid", type=int, required=True)
    parser.add_argument("--app-pid", type=int, required=True)
    parser.add_argument("--db-sql", required=True, help="the command of a root SQL client")
    parser.add_argument("--title", default="kestrova")
    parser.add_argument("--delay-ms", type=int, default=50)
    args = parser.parse_args()
    global APP_PID
    APP_PID = args.app_pid
    print(Driver(args).run(), end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
