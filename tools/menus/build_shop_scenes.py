#!/usr/bin/env python3
"""Writes the shop and currency parts of the menu scene:

  content/scenes/menu-shop.json      the shop (CharacterChoose): tabs of ten characters,
                                     weapons and skills, the detail area with the buy/equip
                                     button, the animated previews, the currency labels
  content/scenes/menu-currency.json  the KELP Bucks panel (KelpBucksTopup): the store's
                                     products, the coin conversion, a life and a skill shot
                                     for coins; the store client and the sandbox's dialog

Both lay their objects over the placeholders "CharacterChoose" and "KelpBucksTopup" of
menu-home.json. Names, descriptions and pictures come from the items' templates in
content/templates (character-N, skill-shot-N) and the sprites in content/sprites; the prices
are below. Run from anywhere: python3 tools/menus/build_shop_scenes.py
"""
import json
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CONTENT = os.path.join(ROOT, "content")

FONT = "DejaVuSans-Bold"
# The level rig's panel and button looks.
PANEL = [0.05, 0.16, 0.26, 0.96]
SOLID = [0.05, 0.16, 0.26, 1]  # the same for panels big enough to cover the start menu
PANEL_EDGE = [0.55, 0.85, 0.75, 1]
BUTTON = [0.16, 0.35, 0.42, 0.95]
BUTTON_EDGE = [0.85, 0.95, 0.8, 1]
TITLE = [1, 0.95, 0.75, 1]
SOFT = [0.75, 0.9, 0.95, 1]
WHITE = [1, 1, 1, 1]
DIM = [0, 0, 0, 0.45]

# id: (name, price, currency); id 1 of each kind is owned from the start.
CHARACTERS = {
    1: ("Kelp", 0, "coins"), 2: ("Marina", 500, "coins"), 3: ("Brine", 800, "coins"),
    4: ("Coral", 40, "kelpBucks"), 5: ("Reef", 1200, "coins"), 6: ("Ember", 80, "kelpBucks"),
    7: ("Glim", 1600, "coins"), 8: ("Sandy", 120, "kelpBucks"), 9: ("Pearl", 2400, "coins"),
    10: ("Captain", 200, "kelpBucks"),
}
WEAPONS = {
    1: ("Sword", 0, "coins"), 2: ("Dagger", 300, "coins"), 3: ("Trident", 600, "coins"),
    4: ("Axe", 30, "kelpBucks"), 5: ("Club", 900, "coins"), 6: ("Spear", 60, "kelpBucks"),
    7: ("Crystal Blade", 1400, "coins"), 8: ("Coral Blade", 100, "kelpBucks"),
    9: ("Golden Sword", 2000, "coins"), 10: ("Flame Sword", 180, "kelpBucks"),
}
SKILLS = {
    1: ("Bubble Shot", 0, "coins"), 2: ("Fire Bubble", 250, "coins"), 3: ("Sea Star", 500, "coins"),
    4: ("Stone Disc", 25, "kelpBucks"), 5: ("Kelp Leaf", 800, "coins"), 6: ("Ink Blob", 50, "kelpBucks"),
    7: ("Ice Shard", 1200, "coins"), 8: ("Coral Spike", 90, "kelpBucks"), 9: ("Spark", 1800, "coins"),
    10: ("Great Pearl", 160, "kelpBucks"),
}
LIFE_PRICE, SHOT_PRICE = 100, 10
COINS_PER_SHOT, COINS_PER_KELP_BUCK = 5, 100
PRODUCTS = [("100_gold_coins", 100)]  # the settings' default catalogue


def sprites():
    names = set()
    for f in os.listdir(os.path.join(CONTENT, "sprites")):
        if f.endswith(".sprite"):
            with open(os.path.join(CONTENT, "sprites", f)) as s:
                names.update(m.group(1) for m in re.finditer(r"^sprite (\S+)", s.read(), re.M))
    return names


SPRITES = sprites()


def sprite(*names):
    for n in names:
        if n in SPRITES:
            return n
    raise SystemExit("none of the sprites %s exists" % (names,))


def animation(*names):
    for n in names:
        if os.path.exists(os.path.join(CONTENT, "animations", n + ".json")):
            return n
    raise SystemExit("none of the animations %s exists" % (names,))


def template_fields(name, component):
    path = os.path.join(CONTENT, "templates", name + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        t = json.load(f)
    for c in t.get("components", []):
        if c.get("type") == component:
            return c.get("fields", {})
    return {}


def rect(pos=(0, 0), size=(0, 0), anchor=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5)):
    return {"type": "UIRect", "fields": {
        "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
        "anchoredPosition": list(pos), "size": list(size), "pivot": list(pivot)}}


FULL = dict(anchor=(0, 0), anchor_max=(1, 1))


def panel(color, outline=(0, 0, 0, 0)):
    return {"type": "UIPanel", "fields": {"color": list(color), "outline": list(outline)}}


def text(t, size=11, color=WHITE, align="Center", shadow=None):
    f = {"text": t, "font": FONT, "fontSize": size, "color": list(color), "align": align}
    if shadow is not None:
        f["shadow"] = shadow
    return {"type": "UIText", "fields": f}


def image(name, color=WHITE):
    return {"type": "UIImage", "fields": {"sprite": name, "color": list(color)}}


def obj(name, components, children=None, active=None):
    o = {"name": name, "components": components}
    if children:
        o["children"] = children
    if active is not None:
        o["active"] = active
    return o


def label(name, t, pos, size, font=11, color=WHITE, anchor=(0.5, 0.5), align="Center", extra=()):
    return obj(name, [rect(pos, size, anchor), text(t, font, color, align)] + list(extra))


def binding(target, op, arg=None):
    b = {"target": target, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


def button(name, caption, pos, size, clicks, anchor=(0.5, 0.5), font=11, extra=()):
    return obj(name, [rect(pos, size, anchor), panel(BUTTON, BUTTON_EDGE),
                      {"type": "UIButton", "fields": {"onClick": clicks}}] + list(extra),
               [obj("Text", [rect(**FULL), text(caption, font)])])


def wallet(path, pos, anchor):
    """Coins, KELP Bucks and skill shots with their icons, read every frame."""
    items = [("Coins", sprite("coin"), "coins"),
             ("KELP Bucks", sprite("ui-kelp-buck", "gem", "coin"), "kelpBucks"),
             ("Shots", sprite("skill-shot-1"), "skillShots")]
    children = []
    for i, (name, icon, currency) in enumerate(items):
        x = -112 + i * 86
        children.append(obj(name + " Icon", [rect((x, 0), (11, 11)), image(icon)]))
        children.append(obj(name, [rect((x + 40, 0), (66, 14)), text("0", 10, WHITE, "Left"),
                                   {"type": "MainMenuUpdateCoins",
                                    "fields": {"amountText": "%s/Wallet/%s" % (path, name),
                                               "selectedCurrency": currency}}]))
    return obj("Wallet", [rect(pos, (258, 16), anchor), panel([0.03, 0.1, 0.16, 0.8])], children)


# --- the shop -----------------------------------------------------------------------------

KINDS = [
    # kind, tab caption, entry prefix, items, owned-key word
    ("character", "Characters", "Char ", CHARACTERS),
    ("weapon", "Weapons", "Weapon ", WEAPONS),
    ("skill", "Skills", "Skills ", SKILLS),
]
SHOP = "CharacterChoose"
DETAILS = SHOP + "/Details"


def character_text(i):
    p = template_fields("character-%d" % i, "Player")
    if not p:
        return "A hero of the reef."
    return "Health %s, %s jumps in a row" % (p.get("maxHealth", 3), p.get("numberOfJumpMax", 2))


def skill_text(i):
    p = template_fields("skill-shot-%d" % i, "SimpleProjectile")
    if not p:
        return "A shot of the sea."
    return "Speed %s, damage %s" % (p.get("Speed", 10), p.get("Damage", 1))


def entry_icon(kind, i):
    if kind == "character":
        return sprite("hero-%d-idle-0" % i, "hero-idle-0")
    if kind == "weapon":
        return sprite("weapon-%d" % i, "weapon-1")
    return sprite("skill-shot-%d-0" % i, "skill-shot-1-0")


def entry(kind, prefix, i, item, tab):
    name, price, currency = item
    path = "%s/%s/%s%d" % (SHOP, tab, prefix, i)
    desc = {"character": character_text, "weapon": lambda i: "Slash with the " + name.lower(),
            "skill": skill_text}[kind](i)
    col, row = (i - 1) % 5, (i - 1) // 5
    icon_size = {"character": (24, 36), "weapon": (32, 16), "skill": (20, 20)}[kind]
    fields = {
        "itemID": i, "itemPrice": price, "currentItem": kind, "selectedCurrency": currency,
        "itemNameInfo": name, "itemDescInfo": desc, "unlockDefault": i == 1, "comingSoon": False,
        "UnlockButton": DETAILS + "/Buy", "lockText": path + "/Lock",
        "lockSilhouette": path + "/Silhouette", "lockItemPreview": DETAILS + "/Preview Lock",
        "itemNameText": DETAILS + "/Name", "itemDescText": DETAILS + "/Description",
        "itemPriceText": DETAILS + "/Buy/Text", "coinsIcon": DETAILS + "/Coins Icon",
        "kelpBucksIcon": DETAILS + "/KELP Bucks Icon", "shopCharPreviewScript": DETAILS + "/Preview",
    }
    return obj(prefix + str(i), [
        rect((-112 + col * 56, 27 - row * 58), (50, 54)), panel(BUTTON, BUTTON_EDGE),
        {"type": "UIButton", "fields": {"onClick": [binding(path, "ShowPreview")]}},
        {"type": "MainMenu_ChracterChoose", "fields": fields},
    ], [
        obj("Icon", [rect((0, 6), icon_size), image(entry_icon(kind, i))]),
        obj("Label", [rect((0, -17), (48, 12)), text(name if len(name) <= 8 else name.split()[0],
                                                      8, SOFT, shadow=False)]),
        obj("Silhouette", [rect(**FULL), panel([0.01, 0.03, 0.06, 0.72])]),
        obj("Lock", [rect((0, 4), (10, 12)), image(sprite("ui-lock", "empty"))], [
            obj("Price", [rect((0, -16), (48, 12)), text("%d %s" % (price, "KB" if currency ==
                                                                      "kelpBucks" else "c"),
                                                         8, TITLE, shadow=False)])]),
    ])


def previews():
    chars, weaps, skills, children = [], [], [], []
    base = DETAILS + "/Preview"
    children.append(obj("Backdrop", [rect(**FULL), panel([0.1, 0.3, 0.36, 1])]))
    for i in range(1, 11):
        n = "Character %d" % i
        chars.append(base + "/" + n)
        children.append(obj(n, [rect((0, -4), (32, 48)), image(entry_icon("character", i)),
                                {"type": "ShopPreviewAnimation", "fields": {
                                    "controller": animation("character-%d" % i, "character"),
                                    "clip": "run"}}], active=False))
    for i in range(1, 11):
        n = "Weapon %d" % i
        weaps.append(base + "/" + n)
        children.append(obj(n, [rect((0, 0), (1, 1))], [
            obj("Blade", [rect((-14, 0), (48, 24)), image(entry_icon("weapon", i))]),
            obj("Slash", [rect((22, 0), (48, 48)), image(sprite("empty")),
                          {"type": "ShopPreviewAnimation", "fields": {
                              "controller": animation("slash-%d" % i, "slash-1"),
                              "clip": "slash"}}]),
        ], active=False))
    for i in range(1, 11):
        n = "Skill %d" % i
        skills.append(base + "/" + n)
        children.append(obj(n, [rect((0, 0), (30, 30)), image(entry_icon("skill", i)),
                                {"type": "ShopPreviewAnimation", "fields": {
                                    "controller": animation("skill-shot-%d" % i, "skill-shot-1"),
                                    "clip": "glow"}}], active=False))
    return obj("Preview", [rect((0, 48), (150, 70)), panel([0.02, 0.08, 0.12, 1], PANEL_EDGE),
                           {"type": "s_CharacterPreview", "fields": {
                               "charPreviewPrefabs": chars, "weapPreviewPrefabs": weaps,
                               "skillPreviewPrefabs": skills, "baackground": base + "/Backdrop"}}],
               children)


def shop():
    tabs, tab_buttons, tab_panels = [], [], []
    for t, (kind, caption, prefix, items) in enumerate(KINDS, start=1):
        tab_buttons.append(button(caption, caption, (-96 + (t - 1) * 96, 0), (90, 18),
                                  [binding(SHOP, "openTab", t)], font=10))
        tab_panels.append(obj(caption, [rect((150, -146), (290, 124), anchor=(0, 1))],
                              [entry(kind, prefix, i, items[i], caption) for i in range(1, 11)]))
        tabs.append(SHOP + "/Tabs/" + caption)
    details = obj("Details", [rect((-92, -142), (170, 200), anchor=(1, 1)), panel(PANEL, PANEL_EDGE)], [
        previews(),
        obj("Preview Lock", [rect((0, 48), (150, 70)), panel([0, 0, 0, 0.5])], [
            obj("Lock", [rect((0, 0), (20, 24)), image(sprite("ui-lock", "empty"))])]),
        label("Name", "", (0, 0), (160, 16), 12, TITLE),
        label("Description", "", (0, -16), (164, 14), 8, SOFT),
        obj("Coins Icon", [rect((-60, -50), (12, 12)), image(sprite("coin"))]),
        obj("KELP Bucks Icon", [rect((-60, -50), (12, 12)),
                                image(sprite("ui-kelp-buck", "gem", "coin"))]),
        button("Buy", "", (12, -50), (110, 22), [binding(DETAILS + "/Buy", "PurchaseItem")],
               extra=[{"type": "s_ShopPurchcase"}]),
        button("Get More", "+ KELP Bucks", (0, -80), (110, 18),
               [binding("Home Scene", "OpenTopupKelpBucks")], font=9),
    ])
    overlay = {
        "override": True, "name": SHOP,
        "components": [
            panel([0.02, 0.07, 0.12, 1]),
            {"type": "UIMenu", "fields": {"back": SHOP + "/Back",
                                          "firstSelected": SHOP + "/Tabs/Characters"}},
            {"type": "s_ShopManager", "fields": {
                "shopTabs": [SHOP + "/" + p["name"] for p in tab_panels],
                "tabsButton": tabs, "defaultShopTab": "character"}},
            {"type": "S_InventoryScript"},
        ],
        "children": [
            label("Title", "SHOP", (44, -14), (80, 20), 16, TITLE, anchor=(0, 1)),
            wallet(SHOP, (-133, -14), (1, 1)),
            obj("Tabs", [rect((150, -38), (290, 20), anchor=(0, 1))], tab_buttons),
        ] + tab_panels + [
            details,
            button("Back", "Back", (44, 16), (70, 20), [binding("Home Scene", "OpenStartMenu")],
                   anchor=(0, 0)),
            button("Marketplace", "Marketplace", (140, 16), (104, 20),
                   [binding(SHOP, "GoToMarketplace")], anchor=(0, 0), font=10),
        ],
    }
    holder = obj("CharacterHolder", [{"type": "CharacterHolder"}])
    return {"objects": [overlay, holder]}


# --- KELP Bucks, conversion, shop items --------------------------------------------------

TOPUP = "KelpBucksTopup"
TP = TOPUP + "/Panel"
CONVERT = TOPUP + "/Convert"


def conversion():
    p = CONVERT + "/Panel"
    return obj("Convert", [rect(**FULL), {"type": "ConvertResources", "fields": {
        "Panel": p, "toBuyIcon": p + "/Icon", "skillShotsIcon": sprite("skill-shot-1"),
        "kelpBucksIcon": sprite("ui-kelp-buck", "gem", "coin"),
        "newPanelColor": [[0.05, 0.2, 0.24, 0.98], [0.2, 0.12, 0.26, 0.98]],
        "coinsTxt": p + "/Price", "currentAmountTxt": p + "/Current",
        "amountInputField": p + "/Quantity", "purchaseBtn": p + "/Buy",
        "coinsPerSkillshotValue": COINS_PER_SHOT, "coinsPerKELPBucksValue": COINS_PER_KELP_BUCK,
    }}], [
        obj("Panel", [rect((0, 0), (250, 160)), panel(PANEL, PANEL_EDGE),
                      {"type": "UIMenu", "fields": {"back": p + "/Close",
                                                    "firstSelected": p + "/Quantity"}}], [
            label("Title", "", (0, 62), (230, 18), 13, TITLE),
            obj("Icon", [rect((-90, 34), (14, 14)), image(sprite("skill-shot-1"))]),
            label("Current", "", (10, 34), (180, 14), 10, SOFT),
            label("Rate", "%d coins a skill shot, %d a KELP Buck" % (COINS_PER_SHOT,
                                                                     COINS_PER_KELP_BUCK),
                  (0, 18), (230, 12), 8, SOFT),
            obj("Quantity", [rect((-52, -6), (110, 20)), panel([0.02, 0.08, 0.12, 1], SOFT),
                             {"type": "UIInputField", "fields": {
                                 "placeholder": "How many?", "characterLimit": 10,
                                 "contentType": "DigitsOnly", "font": FONT, "fontSize": 11}}]),
            obj("Coin", [rect((12, -6), (11, 11)), image(sprite("coin"))]),
            label("Price", "00", (72, -6), (100, 14), 10, TITLE, align="Left"),
            button("Buy", "Convert", (-50, -50), (90, 20),
                   [binding(CONVERT, "SubmitPurchaseConversion")]),
            button("Close", "Close", (50, -50), (90, 20), [binding(CONVERT, "Close")]),
        ], active=False),
    ])


def priced(b, price):
    """The price beside the button that takes it."""
    b["children"].append(obj("Price", [rect((62, 0), (28, 12)), text(str(price), 9, TITLE, "Right")]))
    return b


def topup():
    products = []
    for k, (pid, amount) in enumerate(PRODUCTS):
        products.append(button("Product " + pid, "%d KELP Bucks" % amount,
                               (-70 + k * 100, 34), (120, 22),
                               [binding("Topup Store", "Buy", pid)]))
    items = "%s/Items" % TP
    overlay = {
        "override": True, "name": TOPUP,
        "components": [panel(DIM), {"type": "UIMenu", "fields": {"back": TP + "/Close"}}],
        "children": [obj("Panel", [rect((0, 0), (330, 214)), panel(SOLID, PANEL_EDGE)], [
            label("Title", "KELP BUCKS", (0, 92), (300, 20), 15, TITLE),
            wallet(TP, (0, 72), (0.5, 0.5)),
            label("Store", "Top up", (-70, 52), (120, 12), 9, SOFT),
        ] + products + [
            label("Status", "", (80, 34), (130, 14), 9, TITLE),
            label("Converts", "Convert coins", (0, 10), (200, 12), 9, SOFT),
            button("To Shots", "Coins to skill shots", (-78, -8), (150, 20),
                   [binding(CONVERT, "ShowUp", 0)], font=9),
            button("To KELP Bucks", "Coins to KELP Bucks", (78, -8), (150, 20),
                   [binding(CONVERT, "ShowUp", 1)], font=9),
            obj("Items", [rect((0, -48), (310, 44)),
                          {"type": "MainMenuShopItems", "fields": {
                              "livePrice": LIFE_PRICE, "bulletPrice": SHOT_PRICE,
                              "boughtSound": "coin", "boughtSoundVolume": 0.5,
                              "livePriceTxt": items + "/Life/Price",
                              "bulletPriceTxt": items + "/Shot/Price",
                              "livesTxt": items + "/Lives", "bulletTxt": items + "/Bullets"}}], [
                label("Lives", "", (-78, 12), (150, 12), 9, SOFT),
                label("Bullets", "", (78, 12), (150, 12), 9, SOFT),
                priced(button("Life", "+1 life", (-96, -8), (80, 20), [binding(items, "BuyLive")],
                              font=9), LIFE_PRICE),
                obj("Life Coin", [rect((-13, -8), (10, 10)), image(sprite("coin"))]),
                priced(button("Shot", "+1 shot", (60, -8), (80, 20),
                              [binding(items, "BuyBullet")], font=9), SHOT_PRICE),
                obj("Shot Coin", [rect((143, -8), (10, 10)), image(sprite("coin"))]),
            ]),
            button("Close", "Close", (0, -90), (90, 18), [binding("Home Scene", "CloseTopupKelpBucks")]),
        ]), conversion()],
    }
    store = obj("Topup Store", [
        {"type": "RechargeKelpBucks", "fields": {"statusText": TP + "/Status"}},
        {"type": "OpenTopup", "fields": {"TopupPanel": TOPUP}},
    ])
    d = "Sandbox Dialog/Dialog"
    dialog = obj("Sandbox Dialog", [{"type": "SandboxPurchaseDialog", "fields": {
        "panel": d, "question": d + "/Panel/Question"}}], [
        obj("Dialog", [rect(**FULL), panel(DIM),
                       {"type": "UIMenu", "fields": {"back": d + "/Panel/Cancel",
                                                     "firstSelected": d + "/Panel/Confirm"}}], [
            obj("Panel", [rect((0, 0), (250, 112)), panel(PANEL, PANEL_EDGE)], [
                label("Title", "SANDBOX STORE", (0, 38), (230, 18), 13, TITLE),
                label("Question", "", (0, 14), (230, 14), 11, WHITE),
                label("Note", "A test purchase: no money changes hands.", (0, -4), (230, 12), 8,
                      SOFT),
                button("Confirm", "Confirm", (-55, -34), (90, 20), [binding("Sandbox Dialog",
                                                                             "Confirm")]),
                button("Cancel", "Cancel", (55, -34), (90, 20), [binding("Sandbox Dialog",
                                                                          "Cancel")]),
            ])], active=False)])
    return {"objects": [overlay, store, dialog]}


def write(name, scene):
    path = os.path.join(CONTENT, "scenes", name)
    with open(path, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("menu-shop.json", shop())
    write("menu-currency.json", topup())
