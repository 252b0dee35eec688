-- A new Polish company: zloty, the Polish VAT rates, a small-business chart of accounts and the
-- default accounts that documents post to.

INSERT INTO CURRENCIES (CODE, NAME, ISDELETED) VALUES
  ('PLN', 'Złoty polski', 0),
  ('EUR', 'Euro', 0),
  ('USD', 'Dolar amerykański', 0),
  ('GBP', 'Funt szterling', 0),
  ('SEK', 'Korona szwedzka', 0),
  ('NOK', 'Korona norweska', 0),
  ('DKK', 'Korona duńska', 0),
  ('CHF', 'Frank szwajcarski', 0);

INSERT INTO COMBO (Type, Value1, ValueFloat, CODE, Deleted) VALUES
  ('country', 'Poland', 1, 'PL', '-'),
  ('country', 'Germany', 1, 'DE', '-'),
  ('country', 'Finland', 1, 'FI', '-'),
  ('country', 'Lithuania', 1, 'LT', '-'),
  ('country', 'Latvia', 1, 'LV', '-'),
  ('country', 'United Kingdom', 1, 'GB', '-'),
  ('country', 'Norway', 0, 'NO', '-'),
  ('country', 'Russian Federation', 0, 'RU', '-'),
  ('country', 'Sweden', 1, 'SE', '-'),
  ('country', 'United States', 0, 'US', '-');

INSERT INTO ACCOUNTS (CODE, NAME, TYPEID) VALUES
  ('0', 'Aktywa trwałe', 0),
  ('010', 'Środki trwałe', 0),
  ('020', 'Wartości niematerialne i prawne', 0),
  ('030', 'Długoterminowe aktywa finansowe', 0),
  ('070', 'Umorzenie środków trwałych', 0),
  ('071', 'Umorzenie wartości niematerialnych i prawnych', 0),
  ('080', 'Środki trwałe w budowie', 0),
  ('1', 'Środki pieniężne', 0),
  ('100', 'Kasa', 0),
  ('130', 'Rachunek bankowy', 0),
  ('131', 'Rachunek walutowy', 0),
  ('140', 'Krótkoterminowe aktywa finansowe', 0),
  ('2', 'Rozrachunki i roszczenia', 0),
  ('200', 'Rozrachunki z odbiorcami', 0),
  ('201', 'Rozrachunki z dostawcami', 1),
  ('210', 'Zaliczki wpłacone dostawcom', 0),
  ('211', 'Zaliczki otrzymane od odbiorców', 1),
  ('220', 'VAT należny', 1),
  ('221', 'VAT naliczony', 0),
  ('222', 'Rozrachunki z urzędem skarbowym', 1),
  ('229', 'Rozrachunki z ZUS', 1),
  ('230', 'Rozrachunki z tytułu wynagrodzeń', 1),
  ('240', 'Pozostałe rozrachunki', 0),
  ('249', 'Rozliczenie niedoborów i szkód', 0),
  ('3', 'Materiały i towary', 0),
  ('300', 'Rozliczenie zakupu', 0),
  ('310', 'Materiały', 0),
  ('330', 'Towary', 0),
  ('340', 'Odchylenia od cen ewidencyjnych', 0),
  ('4', 'Koszty według rodzajów', 3),
  ('400', 'Amortyzacja', 3),
  ('401', 'Zużycie materiałów i energii', 3),
  ('402', 'Usługi obce', 3),
  ('403', 'Podatki i opłaty', 3),
  ('404', 'Wynagrodzenia', 3),
  ('405', 'Ubezpieczenia społeczne i inne świadczenia', 3),
  ('409', 'Pozostałe koszty rodzajowe', 3),
  ('490', 'Rozliczenie kosztów', 3),
  ('5', 'Koszty według typów działalności', 3),
  ('500', 'Koszty działalności podstawowej', 3),
  ('550', 'Koszty zarządu', 3),
  ('6', 'Produkty', 0),
  ('600', 'Produkty gotowe', 0),
  ('640', 'Rozliczenia międzyokresowe kosztów', 0),
  ('7', 'Przychody i koszty', 2),
  ('700', 'Przychody ze sprzedaży produktów', 2),
  ('701', 'Przychody ze sprzedaży usług', 2),
  ('730', 'Przychody ze sprzedaży towarów', 2),
  ('731', 'Wartość sprzedanych towarów', 3),
  ('750', 'Przychody finansowe', 2),
  ('751', 'Koszty finansowe', 3),
  ('752', 'Dodatnie różnice kursowe', 2),
  ('753', 'Ujemne różnice kursowe', 3),
  ('760', 'Pozostałe przychody operacyjne', 2),
  ('761', 'Pozostałe koszty operacyjne', 3),
  ('762', 'Zaokrąglenia - przychody', 2),
  ('763', 'Zaokrąglenia - koszty', 3),
  ('8', 'Kapitały, fundusze i wynik finansowy', 1),
  ('800', 'Kapitał podstawowy', 1),
  ('810', 'Kapitał zapasowy', 1),
  ('820', 'Rozliczenie wyniku finansowego', 1),
  ('840', 'Rezerwy', 1),
  ('860', 'Wynik finansowy', 1),
  ('870', 'Podatek dochodowy', 3);

-- Rate 1 is the rate of lines without VAT.
INSERT INTO TAXES (ID, CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, REFERENCE, TAXTYPEID) VALUES
  (1, 'np', 'Nie podlega opodatkowaniu', 0, 0, 0, 'Nie podlega opodatkowaniu', 5);
INSERT INTO TAXES (CODE, NAME, TAX, REFERENCE, TAXTYPEID) VALUES
  ('23%', 'VAT 23%', 23, 'VAT 23%', 1),
  ('8%', 'VAT 8%', 8, 'VAT 8%', 1),
  ('5%', 'VAT 5%', 5, 'VAT 5%', 1),
  ('0%', 'VAT 0%', 0, 'VAT 0%', 1),
  ('zw', 'Zwolnione z VAT', 0, 'Zwolnione z VAT', 2);

INSERT INTO BATCHCODES (CODE, NAME, ISDELETED) VALUES
  (' KG', 'Księgowanie główne', 0),
  (' TD', 'Deklaracja podatkowa', 0);

-- What the common part makes of this company type: the company's country, the tax declaration's
-- transaction code, the accounts of the VAT rates, the money accounts and the default accounts (by
-- account code). The default sales account is the services' one: a new item starts as a service.
INSERT INTO SEED (NAME, VALUE) VALUES
  ('company-country', 'Polska'),
  ('home-country-code', 'PL'),
  ('tax-declaration-code', ' TD'),
  ('vat-sales-account', '220'),
  ('vat-purchase-account', '221'),
  ('money-account', '100'),
  ('money-account', '130'),
  ('money-account', '131'),
  ('default-accounts-1', '701'),
  ('default-accounts-2', '330'),
  ('default-accounts-4', '402'),
  ('default-accounts-5', '200'),
  ('default-accounts-6', '201'),
  ('default-accounts-7', '211'),
  ('default-accounts-8', '210'),
  ('default-accounts-9', '762'),
  ('default-accounts-10', '763'),
  ('default-accounts-11', '752'),
  ('default-accounts-12', '753'),
  ('default-accounts-14', '731'),
  ('cppa', '860'),
  ('pppa', '820'),
  ('tax-collector-code', 'US'),
  ('tax-collector-name', 'Urząd Skarbowy'),
  ('tax-collector-account', '222'),
  ('tax-collector-prepayment-account', '221'),
  ('tax-collector-payday', '25');

-- The balance sheet (report 1) and the line of each asset and liability account; the lines of
-- the two profit accounts take the profit rows.
INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, STYLE) VALUES
  (1, 'P01', 'AKTYWA', 1, NULL, 1, 2),
  (1, 'P02', 'Aktywa trwałe', 2, NULL, 1, 0),
  (1, 'P03', 'Zapasy', 2, NULL, 1, 0),
  (1, 'P04', 'Należności krótkoterminowe', 2, NULL, 1, 0),
  (1, 'P05', 'Inwestycje krótkoterminowe', 2, NULL, 1, 0),
  (1, 'P06', 'Krótkoterminowe rozliczenia międzyokresowe', 2, NULL, 1, 0),
  (1, 'P07', 'AKTYWA RAZEM', 3, '#P02+#P03+#P04+#P05+#P06', 1, 2),
  (1, 'P08', 'PASYWA', 1, NULL, 1, 2),
  (1, 'P09', 'Kapitał podstawowy', 2, NULL, 1, 0),
  (1, 'P10', 'Kapitał zapasowy', 2, NULL, 1, 0),
  (1, 'P11', 'Zysk (strata) z lat ubiegłych', 2, NULL, 1, 0),
  (1, 'P12', 'Zysk (strata) netto', 2, NULL, 1, 0),
  (1, 'P13', 'Kapitał własny razem', 3, '#P09+#P10+#P11+#P12', 1, 2),
  (1, 'P14', 'Rezerwy na zobowiązania', 2, NULL, 1, 0),
  (1, 'P15', 'Zobowiązania krótkoterminowe', 2, NULL, 1, 0),
  (1, 'P16', 'Zobowiązania i rezerwy na zobowiązania razem', 3, '#P14+#P15', 1, 2),
  (1, 'P17', 'PASYWA RAZEM', 3, '#P13+#P16', 1, 2);
INSERT INTO LINEMAP (PREFIX, TYPEID, REPORTID, NR) VALUES
  ('0', NULL, 1, 'P02'),
  ('1', NULL, 1, 'P05'),
  ('2', 0, 1, 'P04'),
  ('2', 1, 1, 'P15'),
  ('3', NULL, 1, 'P03'),
  ('60', NULL, 1, 'P03'),
  ('64', NULL, 1, 'P06'),
  ('6', NULL, 1, 'P03'),
  ('800', NULL, 1, 'P09'),
  ('810', NULL, 1, 'P10'),
  ('820', NULL, 1, 'P11'),
  ('860', NULL, 1, 'P12'),
  ('840', NULL, 1, 'P14'),
  ('8', 1, 1, 'P10');

-- The income statement (report 0) and the line of each revenue and cost account. Costs print as
-- positive amounts here, so the results subtract them.
INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, STYLE) VALUES
  (0, 'R01', 'Przychody netto ze sprzedaży', 2, NULL, 1, 0),
  (0, 'R02', 'Koszty działalności operacyjnej', 2, NULL, 1, 0),
  (0, 'R03', 'Zysk (strata) ze sprzedaży', 3, '#R01-#R02', 1, 2),
  (0, 'R04', 'Pozostałe przychody operacyjne', 2, NULL, 1, 0),
  (0, 'R05', 'Pozostałe koszty operacyjne', 2, NULL, 1, 0),
  (0, 'R06', 'Zysk (strata) z działalności operacyjnej', 3, '#R03+#R04-#R05', 1, 2),
  (0, 'R07', 'Przychody finansowe', 2, NULL, 1, 0),
  (0, 'R08', 'Koszty finansowe', 2, NULL, 1, 0),
  (0, 'R09', 'Zysk (strata) brutto', 3, '#R06+#R07-#R08', 1, 2),
  (0, 'R10', 'Podatek dochodowy', 2, NULL, 1, 0),
  (0, 'R11', 'Zysk (strata) netto', 3, '#R09-#R10', 1, 2);
INSERT INTO LINEMAP (PREFIX, TYPEID, REPORTID, NR) VALUES
  ('4', NULL, 0, 'R02'),
  ('5', NULL, 0, 'R02'),
  ('7', 2, 0, 'R01'),
  ('7', 3, 0, 'R02'),
  ('731', NULL, 0, 'R02'),
  ('750', NULL, 0, 'R07'),
  ('752', NULL, 0, 'R07'),
  ('751', NULL, 0, 'R08'),
  ('753', NULL, 0, 'R08'),
  ('760', NULL, 0, 'R04'),
  ('762', NULL, 0, 'R04'),
  ('761', NULL, 0, 'R05'),
  ('763', NULL, 0, 'R05'),
  ('87', NULL, 0, 'R10');
