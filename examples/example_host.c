/*
** A small host of TalvexaCore, using nothing but the exported header.
**
** Usage: talvexa_example_host FOLDER
**
** The folder must hold Talvex.NoData.sql and Talvex.Data.sql, and the
** environment variable TALVEXA_EXAMPLE_KEY the key bytes. The program
** records a few trades and closing prices twice, in portfolio-plain.db and
** in portfolio.db enciphered with the key, opens portfolio.db again with its
** key, prints the trades, the holdings now and the holdings as they stood on
** an earlier date, and shows that its pages are enciphered on disk.
** Dates are day numbers counted from 30 December 1899, as many Windows
** hosts keep them.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#  include <direct.h>
#  define chdir _chdir
#else
#  include <unistd.h>
#endif

#include "talvexa_core.h"

/* ---- dates: day numbers from 1899-12-30 <-> calendar dates ---- */

static long days_from_civil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

static double day_number(int y, int m, int d) {
  return (double)(days_from_civil(y, m, d) - days_from_civil(1899, 12, 30));
}

/* Writes the calendar date of a day number (the whole day) as YYYY-MM-DD,
** or "-" for a figure that is no date (the mean date of no shares). */
static void format_date(double day, char *out, size_t size) {
  if (!(day >= -600000 && day <= 3000000)) { /* also NaN and the infinities */
    snprintf(out, size, "-");
    return;
  }
  long z = (long)day + days_from_civil(1899, 12, 30) + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp + (mp < 10 ? 3 : -9);
  snprintf(out, size, "%04d-%02d-%02d", (int)(yoe + era * 400 + (m <= 2)), (int)m, (int)d);
}

/* ---- UTF-16 texts of the library -> UTF-8 for the terminal ---- */

/* Converts a zero-terminated UTF-16 text; answers the number of characters
** (code points) written, so that columns can be padded. */
static int to_utf8(const char16_t *text, char *out, size_t size) {
  size_t n = 0;
  int characters = 0;
  for (size_t i = 0; text != NULL && text[i] != 0; ++i) {
    unsigned long cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unsigned long)(text[i + 1] - 0xDC00);
      ++i;
    }
    unsigned char bytes[4];
    size_t length;
    if (cp < 0x80) {
      bytes[0] = (unsigned char)cp;
      length = 1;
    } else if (cp < 0x800) {
      bytes[0] = (unsigned char)(0xC0 | (cp >> 6));
      bytes[1] = (unsigned char)(0x80 | (cp & 0x3F));
      length = 2;
    } else if (cp < 0x10000) {
      bytes[0] = (unsigned char)(0xE0 | (cp >> 12));
      bytes[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = (unsigned char)(0x80 | (cp & 0x3F));
      length = 3;
    } else {
      bytes[0] = (unsigned char)(0xF0 | (cp >> 18));
      bytes[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = (unsigned char)(0x80 | (cp & 0x3F));
      length = 4;
    }
    if (n + length + 1 > size) break;
    memcpy(out + n, bytes, length);
    n += length;
    ++characters;
  }
  out[n] = 0;
  return characters;
}

/* Prints a UTF-16 text left-aligned in a column of `width` characters. */
static void print_column(const char16_t *text, int width) {
  char utf8[256];
  int characters = to_utf8(text, utf8, sizeof utf8);
  fputs(utf8, stdout);
  for (; characters < width; ++characters) fputc(' ', stdout);
}

/* Stops the program when a call does not answer what it should. */
static void expect(const char *call, long answer, long wanted) {
  if (answer == wanted) return;
  fprintf(stderr, "%s answered %ld (expected %ld)\n", call, answer, wanted);
  CloseDB();
  exit(1);
}

/* ---- the portfolio ---- */

static SaleBuyRec make_trade(const char16_t *symbol, int32_t type, int32_t volume, double price,
                             double commission, double date, const char16_t *description) {
  SaleBuyRec rec;
  memset(&rec, 0, sizeof rec);
  rec.Symbol = (char16_t *)symbol; /* read only by the insert */
  rec.TradeType = type;
  rec.Volume = volume;
  rec.price = price;
  rec.TotalCommision = commission;
  rec.TradeDate = date;
  rec.AccountID = 1;
  rec.Description = (char16_t *)description;
  return rec;
}

static void record_trades(void) {
  SaleBuyRec trades[6];
  trades[0] = make_trade(u"فولاد", 1, 1000, 5200, 1900, day_number(2024, 1, 10), u"first lot");
  trades[1] = make_trade(u"فولاد", 1, 500, 5600, 1020, day_number(2024, 2, 5), u"second lot");
  trades[2] = make_trade(u"خودرو", 1, 2000, 2400, 1750, day_number(2024, 2, 20), NULL);
  trades[3] = make_trade(u"فولاد", 2, 600, 6100, 2500, day_number(2024, 3, 12), u"part sale");
  /* A payout of 350 a share on the 900 shares held lowers their cost. */
  trades[4] = make_trade(u"فولاد", 5, 900, 350, 0, day_number(2024, 4, 1), u"dividend");
  trades[5] = make_trade(u"وبملت", 1, 3000, 1800, 1970, day_number(2024, 4, 15), NULL);
  SaleBuyRec *first = trades;
  expect("InsertSaleBuyRec", InsertSaleBuyRec(&first, 6), 101);
}

static void record_closing_prices(void) {
  struct Price {
    const char16_t *symbol;
    int y, m, d;
    double close;
  };
  static const struct Price prices[] = {
      {u"فولاد", 2024, 2, 28, 5900}, {u"فولاد", 2024, 4, 30, 6400},
      {u"خودرو", 2024, 2, 28, 2350}, {u"خودرو", 2024, 4, 30, 2600},
      {u"وبملت", 2024, 4, 30, 1850},
  };
  ClosingPriceRec records[sizeof prices / sizeof prices[0]];
  for (size_t i = 0; i < sizeof prices / sizeof prices[0]; ++i) {
    records[i].Symbol = (char16_t *)prices[i].symbol;
    records[i].TDate = day_number(prices[i].y, prices[i].m, prices[i].d);
    records[i].ClosePrice = prices[i].close;
  }
  ClosingPriceRec *first = records;
  expect("InsertClosingPriceRec", InsertClosingPriceRec(&first, (int32_t)(sizeof records / sizeof records[0])), 101);
}

static void print_trades(void) {
  static const char *const kinds[] = {"?", "buy", "sale", "add", "add", "payout", "payout (own row)"};
  char16_t symbol[18];
  char16_t description[128];
  SaleBuyRec rec;
  char date[48];
  printf("Trades\n");
  printf("  ID  date        symbol      kind        shares       price   commission  note\n");
  expect("ResetSaleBuyTableStmt", ResetSaleBuyTableStmt(), 0);
  for (;;) {
    memset(&rec, 0, sizeof rec);
    symbol[0] = 0;
    description[0] = 0;
    rec.Symbol = symbol;
    rec.Description = description;
    const int32_t rc = RetSaleBuyRec(&rec);
    if (rc == 101) break;
    expect("RetSaleBuyRec", rc, 0);
    format_date(rec.TradeDate, date, sizeof date);
    printf("  %2d  %s  ", rec.ID, date);
    print_column(symbol, 10);
    printf("  %-10s %7d %11.2f %12.2f  ", rec.TradeType >= 1 && rec.TradeType <= 6 ? kinds[rec.TradeType] : "?",
           rec.Volume, rec.price, rec.TotalCommision);
    print_column(description, 0);
    printf("\n");
  }
  expect("ResetSaleBuyTableStmt", ResetSaleBuyTableStmt(), 0);
  printf("\n");
}

static void print_holding_header(const char *title) {
  printf("%s\n", title);
  printf("  symbol      shares   cost/share   commission   mean date    close   close date\n");
}

static void print_holding(const HoldingRec *h) {
  char mean[48];
  char closeDate[48];
  format_date(h->AvgDate, mean, sizeof mean);
  if (h->ClosePriceDate > 0) {
    format_date(h->ClosePriceDate, closeDate, sizeof closeDate);
  } else {
    snprintf(closeDate, sizeof closeDate, "-");  /* no closing price stored */
  }
  printf("  ");
  print_column(h->Symbol, 10);
  printf(" %7d %12.2f %12.2f  %s %8.2f   %s\n", h->Remain, h->CostPrice, h->Commission, mean, h->ClosePrice,
         closeDate);
}

/* The current holdings, row by row through the cursor. */
static void print_current_holdings(void) {
  char16_t symbol[64];
  HoldingRec h;
  print_holding_header("Holdings now");
  expect("ResetCurrentTalvexStmt", ResetCurrentTalvexStmt(), 0);
  for (;;) {
    memset(&h, 0, sizeof h);
    symbol[0] = 0;
    h.Symbol = symbol;
    const int32_t rc = CurrentTalvexRec(&h);
    if (rc == 101) break;
    expect("CurrentTalvexRec", rc, 0);
    print_holding(&h);
  }
  expect("ResetCurrentTalvexStmt", ResetCurrentTalvexStmt(), 0);
  printf("\n");
}

/* The holdings on a date, in one call: first count the rows, then fetch them. */
static void print_holdings_on(double date) {
  char title[64];
  char day[48];
  int32_t count = 0;
  format_date(date, day, sizeof day);
  snprintf(title, sizeof title, "Holdings on %s", day);
  print_holding_header(title);
  expect("TalvexUpToRecs (count)", TalvexUpToRecs(NULL, date, &count), 0);
  HoldingRec *rows = calloc((size_t)(count > 0 ? count : 1), sizeof *rows);
  char16_t (*symbols)[64] = calloc((size_t)(count > 0 ? count : 1), sizeof *symbols);
  if (rows == NULL || symbols == NULL) {
    fprintf(stderr, "out of memory\n");
    exit(1);
  }
  for (int32_t i = 0; i < count; ++i) rows[i].Symbol = symbols[i];
  expect("TalvexUpToRecs", TalvexUpToRecs(rows, date, &count), 0);
  for (int32_t i = 0; i < count; ++i) print_holding(&rows[i]);
  free(symbols);
  free(rows);
  printf("\n");
}

/* Reads 16 bytes of a file at an offset; 1 when they were all there. */
static int read_bytes(const char *path, long offset, unsigned char out[16]) {
  FILE *file = fopen(path, "rb");
  int ok = file != NULL && fseek(file, offset, SEEK_SET) == 0 && fread(out, 1, 16, file) == 16;
  if (file != NULL) fclose(file);
  return ok;
}

static void print_hex(const char *label, const unsigned char bytes[16]) {
  printf("  %-28s", label);
  for (int i = 0; i < 16; ++i) printf(" %02x", bytes[i]);
  printf("\n");
}

/* Creates a database with the example's trades and prices, keyed when key
** bytes are given, and leaves it open. */
static void build_portfolio(const char *path, const char *key, int32_t key_length) {
  remove(path);
  expect("OpenDb", OpenDb(path, key, key_length, false), 1);
  expect("CreateStructure", CreateStructure(), 0);
  record_trades();
  record_closing_prices();
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: TALVEXA_EXAMPLE_KEY=... %s FOLDER (holding Talvex.NoData.sql and Talvex.Data.sql)\n",
            argv[0]);
    return 2;
  }
  /* The key bytes come from the user, never from the program. */
  const char *key = getenv("TALVEXA_EXAMPLE_KEY");
  if (key == NULL || key[0] == 0) {
    fprintf(stderr, "set TALVEXA_EXAMPLE_KEY to the key bytes of the database\n");
    return 2;
  }
  const int32_t key_length = (int32_t)strlen(key);
  if (chdir(argv[1]) != 0) {
    fprintf(stderr, "cannot enter %s\n", argv[1]);
    return 1;
  }

  /* The same record twice: once plain, once enciphered with the key. */
  build_portfolio("portfolio-plain.db", NULL, 0);
  expect("CloseDB", CloseDB(), 1);
  build_portfolio("portfolio.db", key, key_length);
  expect("CloseDB", CloseDB(), 1);

  /* Open the enciphered file again with its key and report from it. */
  expect("OpenDb", OpenDb("portfolio.db", key, key_length, true), 1);
  char version[32] = "";
  char *buffer = version;
  expect("GetDBVersion", GetDBVersion(&buffer), 0);
  printf("portfolio.db (enciphered) in %s, schema version %s\n\n", argv[1], version);
  print_trades();
  print_current_holdings();
  print_holdings_on(day_number(2024, 3, 1));
  expect("CloseDB", CloseDB(), 1);

  /* Page 1 keeps the SQLite header in plain; every other page is enciphered. */
  unsigned char plain[16], keyed[16];
  printf("On disk (page size 4096)\n");
  if (read_bytes("portfolio.db", 0, keyed)) print_hex("page 1, portfolio.db", keyed);
  if (read_bytes("portfolio-plain.db", 4096, plain) && read_bytes("portfolio.db", 4096, keyed)) {
    print_hex("page 2, portfolio-plain.db", plain);
    print_hex("page 2, portfolio.db", keyed);
    if (memcmp(plain, keyed, 16) == 0) {
      fprintf(stderr, "page 2 of portfolio.db is not enciphered\n");
      return 1;
    }
    printf("  page 2 differs from the plain file: portfolio.db is enciphered\n");
  }
  return 0;
}
