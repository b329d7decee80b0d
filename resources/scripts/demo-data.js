// The demo-data script: fills a new demo library with contacts, categories and documents of the last
// twelve months, each document with the invoice record its demo PDF is rendered from.
//
// swiftSyncCreateFakeContent(count, language, taxRates, currency) answers
//   { items: [change records], pdf: [invoice records, each with "id": the uid of its document] }.
// Change records: "_id", "_type" ("contact", "category", "doc"), "_v" 0 and the record keys of their
// attributes. Amounts are computed in cents, so totals, tax lines and lines always agree; days are whole
// days since 1970-01-01.

var UID_ALPHABET = "0123456789abcdefghjkmnpqrtuvwxyz";

function makeRandom(seed) {
    var state = seed >>> 0;
    return function () {
        state = (state + 0x6d2b79f5) >>> 0;
        var t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

var random = makeRandom(Date.now());

function between(low, high) { return low + Math.floor(random() * (high - low + 1)); }
function pick(list) { return list[Math.floor(random() * list.length)]; }
function digits(n) { var s = ""; for (var i = 0; i < n; i++) s += between(0, 9); return s; }
function letters(n) { var s = ""; for (var i = 0; i < n; i++) s += String.fromCharCode(65 + between(0, 25)); return s; }

function uid() {
    var s = "";
    for (var i = 0; i < 26; i++) s += UID_ALPHABET.charAt(between(0, 31));
    return s;
}

// IBANs with valid check digits: the country code and "00" go behind the account part, letters count
// as 10 to 35, and the check is 98 minus the remainder by 97.
function ibanCheck(country, bban) {
    var text = bban + country + "00";
    var remainder = 0;
    for (var i = 0; i < text.length; i++) {
        var c = text.charAt(i);
        var value = c >= "A" && c <= "Z" ? String(c.charCodeAt(0) - 55) : c;
        for (var j = 0; j < value.length; j++) remainder = (remainder * 10 + Number(value.charAt(j))) % 97;
    }
    var check = 98 - remainder;
    return (check < 10 ? "0" : "") + check;
}

var BBAN = {
    DE: function () { return digits(18); },
    AT: function () { return digits(16); },
    CH: function () { return digits(17); },
    FR: function () { return digits(23); },
    IT: function () { return letters(1) + digits(22); },
    ES: function () { return digits(20); },
    GB: function () { return letters(4) + digits(14); },
    NL: function () { return letters(4) + digits(10); },
};

function iban(country) {
    var make = BBAN[country] || BBAN.DE;
    var code = BBAN[country] ? country : "DE";
    var bban = make();
    return code + ibanCheck(code, bban) + bban;
}

// Per language: the library owner, the categories, the sellers with their goods, the customers.
var TEXTS = {
    de: {
        country: "DE",
        owner: { name: "Muster Design GmbH", street: "Lindenstraße 12", postalCode: "10969", city: "Berlin" },
        categories: ["Büro", "Reisen", "Telefon & Internet", "Software", "Bewirtung", "Fahrzeug", "Honorare", "Versicherungen"],
        invoice: "Rechnung", receipt: "Beleg",
        sellers: [
            { name: "Papeterie Hoffmann KG", city: "Hamburg", street: "Spitalerstraße 4", postalCode: "20095", category: 0,
              goods: [["Kopierpapier A4, 500 Blatt", 449, 0], ["Ordner breit", 329, 0], ["Druckerpatrone schwarz", 3490, 0], ["Notizbücher, 3 Stück", 1199, 0]] },
            { name: "Bahnreisen Mitte AG", city: "Frankfurt am Main", street: "Am Hauptbahnhof 1", postalCode: "60329", category: 1,
              goods: [["Fahrkarte Berlin – München", 8990, 1], ["Sitzplatzreservierung", 490, 1], ["Fahrkarte Berlin – Hamburg", 4990, 1]] },
            { name: "Netzwelt Telekom GmbH", city: "Köln", street: "Rheinufer 30", postalCode: "50678", category: 2,
              goods: [["Mobilfunktarif Business, Monat", 3995, 0], ["Glasfaser 250, Monat", 4495, 0]] },
            { name: "Codewerk Software GmbH", city: "München", street: "Leopoldstraße 88", postalCode: "80802", category: 3,
              goods: [["Lizenz Projektverwaltung, Jahr", 23880, 0], ["Cloud-Speicher 2 TB, Monat", 999, 0]] },
            { name: "Trattoria Da Luca", city: "Berlin", street: "Oranienstraße 170", postalCode: "10999", category: 4,
              goods: [["Mittagsmenü", 1450, 0], ["Mineralwasser 0,75 l", 590, 0], ["Espresso", 280, 0]] },
            { name: "Autohaus Keller GmbH", city: "Potsdam", street: "Zeppelinstraße 21", postalCode: "14471", category: 5,
              goods: [["Inspektion", 28900, 0], ["Reifenwechsel", 4900, 0], ["Motoröl 1 l", 1890, 0]] },
            { name: "Versicherungskontor Nord", city: "Bremen", street: "Am Wall 140", postalCode: "28195", category: 7, untaxed: true,
              goods: [["Betriebshaftpflicht, Quartal", 18950, 0]] },
        ],
        customers: [
            { name: "Bäckerei Sonnenschein", city: "Leipzig", street: "Karl-Liebknecht-Straße 9", postalCode: "04107" },
            { name: "Stadtwerke Havelland", city: "Brandenburg an der Havel", street: "Packhofstraße 2", postalCode: "14776" },
        ],
        work: [["Gestaltung Geschäftsausstattung", 120000], ["Webdesign, Stunden", 9500], ["Fotografie, Tagessatz", 85000]],
    },
    en: {
        country: "GB",
        owner: { name: "Sample Studio Ltd", street: "14 Canal Street", postalCode: "M1 3HE", city: "Manchester" },
        categories: ["Office", "Travel", "Phone & Internet", "Software", "Meals", "Vehicle", "Fees", "Insurance"],
        invoice: "Invoice", receipt: "Receipt",
        sellers: [
            { name: "Northside Stationers", city: "Leeds", street: "22 Briggate", postalCode: "LS1 6HD", category: 0,
              goods: [["Copy paper A4, 500 sheets", 499, 0], ["Lever arch file", 349, 0], ["Black ink cartridge", 2999, 0]] },
            { name: "Coastline Rail", city: "London", street: "1 Station Approach", postalCode: "SE1 8SW", category: 1,
              goods: [["Off-peak return London – York", 9420, 1], ["Seat reservation", 500, 1]] },
            { name: "Brightwave Telecom plc", city: "Bristol", street: "5 Temple Way", postalCode: "BS1 6HG", category: 2,
              goods: [["Business mobile plan, month", 3500, 0], ["Fibre broadband, month", 4200, 0]] },
            { name: "Ledgerline Software Ltd", city: "Cambridge", street: "40 Hills Road", postalCode: "CB2 1LA", category: 3,
              goods: [["Project tracker licence, year", 19900, 0], ["Cloud storage 2 TB, month", 899, 0]] },
            { name: "The Copper Kettle", city: "Manchester", street: "8 King Street", postalCode: "M2 4LQ", category: 4,
              goods: [["Lunch set menu", 1650, 0], ["Sparkling water", 350, 0], ["Flat white", 330, 0]] },
            { name: "Kingsway Motors", city: "Stockport", street: "90 Wellington Road", postalCode: "SK1 3RX", category: 5,
              goods: [["Annual service", 24900, 0], ["Tyre fitting", 4500, 0]] },
        ],
        customers: [
            { name: "Harbour Bakery", city: "Liverpool", street: "3 Bold Street", postalCode: "L1 4DJ" },
            { name: "Greenfield Council", city: "Sheffield", street: "1 Town Hall Square", postalCode: "S1 2HH" },
        ],
        work: [["Brand identity design", 150000], ["Web design, hours", 8500], ["Photography, day rate", 75000]],
    },
    fr: {
        country: "FR",
        owner: { name: "Atelier Exemple SARL", street: "18 rue des Lilas", postalCode: "69003", city: "Lyon" },
        categories: ["Bureau", "Déplacements", "Téléphone & Internet", "Logiciels", "Repas", "Véhicule", "Honoraires", "Assurances"],
        invoice: "Facture", receipt: "Ticket",
        sellers: [
            { name: "Papeterie Moreau", city: "Paris", street: "45 boulevard Voltaire", postalCode: "75011", category: 0,
              goods: [["Ramette papier A4", 529, 0], ["Classeur à levier", 389, 0], ["Cartouche d'encre noire", 3290, 0]] },
            { name: "Rail Express Sud", city: "Marseille", street: "Place des Marseillaises", postalCode: "13001", category: 1,
              goods: [["Billet Lyon – Paris", 7800, 1], ["Billet Lyon – Marseille", 5400, 1]] },
            { name: "Onde Télécom SA", city: "Nantes", street: "12 quai de la Fosse", postalCode: "44000", category: 2,
              goods: [["Forfait mobile pro, mois", 2999, 0], ["Fibre pro, mois", 4490, 0]] },
            { name: "Logiciels Horizon SAS", city: "Toulouse", street: "7 allée Jean Jaurès", postalCode: "31000", category: 3,
              goods: [["Licence gestion de projets, an", 21600, 0], ["Stockage en ligne 2 To, mois", 999, 0]] },
            { name: "Brasserie du Parc", city: "Lyon", street: "3 place Bellecour", postalCode: "69002", category: 4,
              goods: [["Menu du jour", 1690, 2], ["Café", 250, 2], ["Eau minérale", 450, 2]] },
        ],
        customers: [
            { name: "Boulangerie Petit", city: "Grenoble", street: "9 rue Félix Poulat", postalCode: "38000" },
            { name: "Mairie de Villeurbanne", city: "Villeurbanne", street: "Place Lazare Goujon", postalCode: "69100" },
        ],
        work: [["Création d'identité visuelle", 140000], ["Conception web, heures", 9000], ["Photographie, journée", 80000]],
    },
    it: {
        country: "IT",
        owner: { name: "Studio Esempio S.r.l.", street: "Via Garibaldi 21", postalCode: "10122", city: "Torino" },
        categories: ["Ufficio", "Viaggi", "Telefono e Internet", "Software", "Pasti", "Veicolo", "Compensi", "Assicurazioni"],
        invoice: "Fattura", receipt: "Scontrino",
        sellers: [
            { name: "Cartoleria Bianchi", city: "Milano", street: "Corso Buenos Aires 33", postalCode: "20124", category: 0,
              goods: [["Risma carta A4", 489, 0], ["Raccoglitore ad anelli", 359, 0], ["Cartuccia nera", 3190, 0]] },
            { name: "Treni Veloci S.p.A.", city: "Roma", street: "Piazza dei Cinquecento 1", postalCode: "00185", category: 1,
              goods: [["Biglietto Torino – Milano", 2590, 1], ["Biglietto Torino – Roma", 8900, 1]] },
            { name: "Telefonia Aurora S.p.A.", city: "Bologna", street: "Via dell'Indipendenza 50", postalCode: "40121", category: 2,
              goods: [["Piano mobile business, mese", 2500, 0], ["Fibra business, mese", 3990, 0]] },
            { name: "Software Dolomiti S.r.l.", city: "Trento", street: "Via Verdi 8", postalCode: "38122", category: 3,
              goods: [["Licenza gestione progetti, anno", 19800, 0], ["Archivio cloud 2 TB, mese", 999, 0]] },
            { name: "Trattoria Il Portico", city: "Torino", street: "Via Po 14", postalCode: "10123", category: 4,
              goods: [["Menù pranzo", 1500, 2], ["Caffè", 120, 2], ["Acqua minerale", 300, 2]] },
        ],
        customers: [
            { name: "Panificio Rossi", city: "Asti", street: "Corso Alfieri 100", postalCode: "14100" },
            { name: "Comune di Moncalieri", city: "Moncalieri", street: "Piazza Vittorio Emanuele II 1", postalCode: "10024" },
        ],
        work: [["Progetto immagine coordinata", 130000], ["Web design, ore", 8000], ["Fotografia, giornata", 70000]],
    },
    es: {
        country: "ES",
        owner: { name: "Estudio Ejemplo S.L.", street: "Calle Mayor 7", postalCode: "28013", city: "Madrid" },
        categories: ["Oficina", "Viajes", "Teléfono e Internet", "Software", "Comidas", "Vehículo", "Honorarios", "Seguros"],
        invoice: "Factura", receipt: "Ticket",
        sellers: [
            { name: "Papelería Martínez", city: "Valencia", street: "Calle de Colón 20", postalCode: "46004", category: 0,
              goods: [["Paquete papel A4", 479, 0], ["Archivador de palanca", 339, 0], ["Cartucho de tinta negra", 2990, 0]] },
            { name: "Ferrocarriles del Sur", city: "Sevilla", street: "Avenida de Kansas City s/n", postalCode: "41007", category: 1,
              goods: [["Billete Madrid – Barcelona", 6850, 1], ["Billete Madrid – Sevilla", 5590, 1]] },
            { name: "Telecomunicaciones Brisa S.A.", city: "Bilbao", street: "Gran Vía 40", postalCode: "48011", category: 2,
              goods: [["Tarifa móvil empresa, mes", 2900, 0], ["Fibra empresa, mes", 4200, 0]] },
            { name: "Programas Sierra S.L.", city: "Granada", street: "Calle Recogidas 15", postalCode: "18002", category: 3,
              goods: [["Licencia gestión de proyectos, año", 20400, 0], ["Almacenamiento en la nube 2 TB, mes", 999, 0]] },
            { name: "Restaurante La Plaza", city: "Madrid", street: "Plaza de Santa Ana 3", postalCode: "28012", category: 4,
              goods: [["Menú del día", 1450, 2], ["Café con leche", 180, 2], ["Agua mineral", 250, 2]] },
        ],
        customers: [
            { name: "Panadería García", city: "Toledo", street: "Calle Comercio 12", postalCode: "45001" },
            { name: "Ayuntamiento de Alcalá", city: "Alcalá de Henares", street: "Plaza de Cervantes 12", postalCode: "28801" },
        ],
        work: [["Diseño de identidad corporativa", 125000], ["Diseño web, horas", 7500], ["Fotografía, jornada", 65000]],
    },
};

var CURRENCY_COUNTRY = { CHF: "CH", GBP: "GB", EUR: null };

function rateKey(rate) { return String(Math.round(rate * 10000) / 10000); }
function money(cents) { return cents / 100; }

function isoDate(day) {
    var date = new Date(day * 86400000);
    var m = date.getUTCMonth() + 1, d = date.getUTCDate();
    return date.getUTCFullYear() + "-" + (m < 10 ? "0" : "") + m + "-" + (d < 10 ? "0" : "") + d;
}

function today() {
    var now = new Date();
    return Math.floor(Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / 86400000);
}

// Rate classes of the goods: 0 standard (the highest rate), 1 travel and 2 food (the lowest rate when the
// library has several).
function rateFor(rates, rateClass) {
    if (rates.length === 0) return 0;
    var sorted = rates.slice().sort(function (a, b) { return a - b; });
    return rateClass === 0 ? sorted[sorted.length - 1] : sorted[0];
}

function party(entry, country) {
    return { name: entry.name, street: entry.street, postalCode: entry.postalCode, city: entry.city, country: country };
}

// One invoice: lines in cents, tax per rate over the line sums, totals from the tax lines.
function buildInvoice(lines, currency) {
    var byRate = {};
    var order = [];
    lines.forEach(function (line) {
        var key = rateKey(line.taxRate);
        if (!byRate[key]) { byRate[key] = { rate: line.taxRate, net: 0 }; order.push(key); }
        byRate[key].net += line.netCents;
    });
    var net = 0, tax = 0;
    var taxes = order.map(function (key) {
        var entry = byRate[key];
        var amount = Math.round(entry.net * entry.rate / 100);
        net += entry.net;
        tax += amount;
        return { rate: entry.rate, net: money(entry.net), tax: money(amount), cents: amount };
    });
    return {
        currency: currency,
        lines: lines.map(function (line) {
            return { description: line.description, quantity: line.quantity, unitPrice: money(line.unitCents),
                taxRate: line.taxRate, net: money(line.netCents) };
        }),
        taxes: taxes,
        totals: { net: money(net), tax: money(tax), gross: money(net + tax) },
        centsNet: net, centsTax: tax,
    };
}

function swiftSyncCreateFakeContent(count, language, taxRates, currency) {
    var texts = TEXTS[language] || TEXTS.en;
    var rates = (Array.isArray(taxRates) ? taxRates : []).filter(function (r) { return typeof r === "number" && r > 0; });
    var country = CURRENCY_COUNTRY[currency] || texts.country;
    var items = [];
    var pdf = [];
    var created = Math.floor(Date.now() / 1000);

    var categories = texts.categories.map(function (title) {
        var record = { _id: uid(), _type: "category", _v: 0, title: title, created: created };
        items.push(record);
        return record;
    });
    var ownerIban = iban(country);
    var makeContact = function (entry) {
        var record = { _id: uid(), _type: "contact", _v: 0, title: entry.name, iban: iban(country), created: created };
        items.push(record);
        return record;
    };
    var sellers = texts.sellers.map(function (seller) { return { entry: seller, contact: makeContact(seller), next: between(100, 900) }; });
    var customers = texts.customers.map(function (customer) { return { entry: customer, contact: makeContact(customer) }; });
    var ownNumber = between(1, 50);

    var last = today();
    var total = Math.max(0, Math.floor(Number(count) || 0));
    for (var i = 0; i < total; i++) {
        var day = last - Math.floor((i * 365) / Math.max(total, 1)) - between(0, 1);
        var credit = i % 7 === 3;
        var lines = [];
        var seller, buyer, contact, category, number, sellerIban;
        if (credit) {
            var customer = pick(customers);
            var work = pick(texts.work);
            var hours = work[1] < 20000 ? between(4, 40) : 1;
            var workRate = rateFor(rates, 0);
            lines.push({ description: work[0], quantity: hours, unitCents: work[1], taxRate: workRate, netCents: hours * work[1] });
            seller = party(texts.owner, country);
            buyer = party(customer.entry, country);
            contact = customer.contact;
            category = categories[6];
            number = new Date(day * 86400000).getUTCFullYear() + "-" + (ownNumber < 100 ? (ownNumber < 10 ? "00" : "0") : "") + ownNumber;
            ownNumber++;
            sellerIban = ownerIban;
        } else {
            var chosen = pick(sellers);
            var lineCount = between(1, Math.min(3, chosen.entry.goods.length));
            var used = {};
            for (var l = 0; l < lineCount; l++) {
                var good = pick(chosen.entry.goods);
                if (used[good[0]]) continue;
                used[good[0]] = true;
                var quantity = good[1] < 1000 ? between(1, 4) : 1;
                var rate = chosen.entry.untaxed ? 0 : rateFor(rates, good[2]);
                lines.push({ description: good[0], quantity: quantity, unitCents: good[1], taxRate: rate, netCents: quantity * good[1] });
            }
            seller = party(chosen.entry, country);
            buyer = party(texts.owner, country);
            contact = chosen.contact;
            category = categories[chosen.entry.category];
            number = "R" + new Date(day * 86400000).getUTCFullYear() + "-" + chosen.next;
            chosen.next++;
            sellerIban = contact.iban;
        }
        var invoice = buildInvoice(lines, currency);
        var paid = i > 4 && random() < 0.8;
        var doc = {
            _id: uid(), _type: "doc", _v: 0,
            title: (credit ? texts.invoice : texts.receipt) + " " + number + " " + (credit ? buyer.name : seller.name),
            date: day,
            gross: invoice.totals.gross,
            amount: invoice.totals.gross,
            tax: invoice.totals.tax,
            currency: currency,
            contact: contact._id,
            category: category._id,
            reference: number,
            iban: sellerIban,
            credit: credit,
            confirmed: i > 9,
            star: i % 23 === 0,
            created: created,
        };
        var taxDetails = {};
        invoice.taxes.forEach(function (line) { if (line.rate > 0) taxDetails[rateKey(line.rate)] = line.tax; });
        doc.taxDetails = taxDetails;
        if (paid) doc.paymentDate = day + between(1, 14);
        items.push(doc);

        var record = {
            id: doc._id,
            number: number,
            issueDate: isoDate(day),
            dueDate: isoDate(day + (credit ? 30 : 14)),
            deliveryDate: isoDate(day - between(0, 3)),
            currency: currency,
            seller: seller,
            buyer: buyer,
            lines: invoice.lines,
            taxes: invoice.taxes.map(function (line) { return { rate: line.rate, net: line.net, tax: line.tax }; }),
            totals: invoice.totals,
            iban: sellerIban,
        };
        pdf.push(record);
    }
    return { items: items, pdf: pdf };
}
