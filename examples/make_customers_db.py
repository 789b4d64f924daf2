#!/usr/bin/env python3
"""Generates examples/customers.db, the demo table of kelmask: a few
thousand customers with names, e-mail, card number, SSN, birth date,
loyalty number and a free-text note (some values NULL), and the lookup
table replacement_names of the name rules.

Deterministic: the same script always writes the same rows (fixed seed, no
clock). Usage: python3 make_customers_db.py [OUTPUT.db]
"""
import os
import random
import sqlite3
import sys
import unicodedata

ROWS = 3000
FIRST = ["James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda", "David",
         "Elizabeth", "William", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah",
         "Charles", "Karen", "Amélie", "Jürgen", "Søren", "Zoë", "José", "François", "Chloé", "Noël"]
LAST = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez",
        "Martinez", "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore",
        "Jackson", "Martin", "Lee", "Thompson", "White", "Harris", "Clark", "Lewis", "O'Brien", "Müller"]
DOMAINS = ["example.com", "mail.example.org", "corp.example.net", "example.co.uk"]
NOTES = ["Prefers contact by e-mail.", "Called about a late delivery; resolved.",
         "VIP customer since 2015.", "Asked to update the billing address.",
         "Do not call before 10:00.", "Card replaced after a fraud alert.",
         "Requested a paper invoice, \"urgent\".", "Moved from Lyon, France."]
# Made-up names of the lookup table replacement_names (LKP demo rules).
NEW_FIRST = ["Alder", "Brisa", "Caspian", "Delphine", "Emrys", "Fenna", "Galen", "Hollis", "Ines",
             "Jory", "Kestrel", "Liora", "Marlo", "Nerys", "Orrin", "Perrin", "Quilla", "Rowan",
             "Sabine", "Tamsin", "Ulric", "Vesna", "Wren", "Xanthe", "Yara", "Zephyr"]
NEW_LAST = ["Ashdown", "Brackwater", "Coldharbour", "Dunmore", "Elderwood", "Fairweather",
            "Glenholm", "Hawthorne", "Ivybridge", "Juniper", "Kingsley", "Larkspur", "Merriweather",
            "Northcott", "Oakhurst", "Penhallow", "Quarrington", "Rookwood", "Silverdale", "Thornbury"]
REPLACEMENT_ROWS = 200
# Issuer prefix and card length.
ISSUERS = [("4", 16), ("51", 16), ("55", 16), ("37", 15), ("34", 15), ("6011", 16), ("4", 13)]


def ascii_fold(name):
    """Lower-case ASCII form of a name for e-mail addresses."""
    name = unicodedata.normalize("NFKD", name.lower().replace("ø", "o"))
    return "".join(c for c in name if c.isascii() and c.isalnum())


def luhn_complete(partial):
    """Appends the Luhn check digit to a string of digits."""
    total = 0
    for i, ch in enumerate(reversed(partial)):
        d = int(ch)
        if i % 2 == 0:
            d *= 2
            if d > 9:
                d -= 9
        total += d
    return partial + str((10 - total % 10) % 10)


def card(rng):
    prefix, length = rng.choice(ISSUERS)
    body = prefix + "".join(str(rng.randrange(10)) for _ in range(length - len(prefix) - 1))
    return luhn_complete(body)


def ssn(rng):
    area = rng.choice([a for a in range(1, 900) if a != 666])
    return "%03d-%02d-%04d" % (area, rng.randrange(1, 100), rng.randrange(1, 10000))


def replacement_names(db):
    """Lookup table of the name rules (LKP hash lookup): rows numbered 1 to
    REPLACEMENT_ROWS in seq, plus the rows of the fixed sequence numbers -1,
    -2 and -3 that NULL, blank and empty names receive. A table of N rows
    gives the numbers 1 to N - 3, so every numbered row is used."""
    db.execute("""CREATE TABLE replacement_names (
        seq INTEGER NOT NULL,
        first_name VARCHAR(40),
        last_name VARCHAR(40))""")
    rows = [(i, NEW_FIRST[i % len(NEW_FIRST)], NEW_LAST[(i * 7 + i // len(NEW_FIRST)) % len(NEW_LAST)])
            for i in range(1, REPLACEMENT_ROWS + 1)]
    rows += [(-1, "Unknown", "Unknown"), (-2, "Blank", "Blank"), (-3, "Empty", "Empty")]
    db.executemany("INSERT INTO replacement_names VALUES (?, ?, ?)", rows)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "customers.db")
    rng = random.Random(20240611)
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    db.execute("""CREATE TABLE customers (
        id INTEGER PRIMARY KEY,
        first_name VARCHAR(40) NOT NULL,
        last_name VARCHAR(40) NOT NULL,
        email VARCHAR(100),
        card_number VARCHAR(19),
        ssn VARCHAR(11),
        birth_date DATE,
        loyalty_no INTEGER,
        note VARCHAR(400))""")
    rows = []
    for i in range(1, ROWS + 1):
        first, last = rng.choice(FIRST), rng.choice(LAST)
        local = "%s.%s" % (ascii_fold(first), ascii_fold(last))
        email = "%s%d@%s" % (local, rng.randrange(100), rng.choice(DOMAINS))
        birth = "%04d-%02d-%02d" % (rng.randrange(1935, 2006), rng.randrange(1, 13), rng.randrange(1, 29))
        note = rng.choice(NOTES) if rng.random() < 0.6 else None
        rows.append((i, first, last,
                     email if rng.random() > 0.02 else None,
                     card(rng) if rng.random() > 0.03 else None,
                     ssn(rng) if rng.random() > 0.02 else None,
                     birth if rng.random() > 0.01 else None,
                     rng.randrange(10000000, 100000000),
                     note))
    db.executemany("INSERT INTO customers VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    replacement_names(db)
    db.commit()
    db.execute("VACUUM")
    db.close()


if __name__ == "__main__":
    main()
