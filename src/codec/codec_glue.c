/*
** The page codec's engine glue.
**
** This file is #included by engine_unit.c right after sqlite3.c and is not
** compiled on its own: the pager and btree routines it calls are static
** inside the amalgamation.
**
** It supplies what an engine built with SQLITE_HAS_CODEC leaves to a codec:
** the keying entries (sqlite3_key, sqlite3_key_v2, sqlite3CodecAttach), the
** key query (sqlite3CodecGetKey), the re-key (sqlite3_rekey,
** sqlite3_rekey_v2), sqlite3_activate_see, and the three pager callbacks
** that encipher and decipher pages (codecTransformPage, codecSizeChange,
** codecFree). The cipher itself is behind cipher.h.
**
** The file format. Every page is enciphered whole with RC4 under the key
** made from the key bytes, each page from the start of the keystream: the
** stored byte i is the plain byte i XOR keystream byte i. The page number
** takes no part, so the same plain page is stored the same way in the
** database file, the rollback journal and the write-ahead log. Nothing is
** added to a page or to the file. Page 1 stays plain while it carries the
** SQLite header, unless the environment variable SQLite_LegacyEncryptPage1
** exists (see codecReadPage1Mode()).
*/
#include "cipher.h"

/*
** Page data is placed at this offset inside a block's scratch area before
** it is enciphered.
*/
#define CODEC_SCRATCH_OFFSET 8

/*
** The codec block: one per pager that has a codec. Allocated with the
** engine's allocator; once sqlite3PagerSetCodec() has installed it, the
** pager owns it and frees it through codecFree(). The block owns both keys:
** readKey always, writeKey when it differs from readKey.
*/
typedef struct CodecBlock CodecBlock;
struct CodecBlock {
  Pager *pager;        /* The pager this block serves */
  CodecKey readKey;    /* Key the file is enciphered with now. 0: plain */
  CodecKey writeKey;   /* Key for pages written to the file or the WAL.
                       ** Equal to readKey except during a re-key. 0: plain */
  int pageSize;        /* Page size the scratch area was made for */
  u8 *scratch;         /* cipherSize+16 bytes, or NULL after a failed
                       ** re-size. Pages are enciphered at offset 8 */
  int cipherSize;      /* Bytes the cipher needs to encipher one page */
};

/*
** Values of codecPage1Mode.
*/
#define CODEC_PAGE1_UNREAD     0   /* The environment has not been read */
#define CODEC_PAGE1_ENCIPHER   1   /* Page 1 is enciphered like any page */
#define CODEC_PAGE1_PLAIN      2   /* Page 1 with the SQLite header is plain */

/*
** The page-1 rule of this process. Read from the environment at the first
** page transform and never changed afterwards. Two threads that read it at
** once store the same value, so it needs no lock.
*/
static int codecPage1Mode = CODEC_PAGE1_UNREAD;

/*
** Read codecPage1Mode from the environment: the presence of the variable
** SQLite_LegacyEncryptPage1 alone (whatever its value) selects the
** enciphered page 1 of older files.
*/
static void codecReadPage1Mode(void){
#if SQLITE_OS_WIN
  WCHAR zBuf[4];
  DWORD n;
  /* An empty value also answers 0 and leaves the last error as it was:
  ** cleared first, only a missing variable reads as not found. */
  SetLastError(NO_ERROR);
  n = GetEnvironmentVariableW(L"SQLite_LegacyEncryptPage1", zBuf, 4);
  if( n==0 && GetLastError()==ERROR_ENVVAR_NOT_FOUND ){
    codecPage1Mode = CODEC_PAGE1_PLAIN;
  }else{
    codecPage1Mode = CODEC_PAGE1_ENCIPHER;
  }
#else
  if( getenv("SQLite_LegacyEncryptPage1")!=0 ){
    codecPage1Mode = CODEC_PAGE1_ENCIPHER;
  }else{
    codecPage1Mode = CODEC_PAGE1_PLAIN;
  }
#endif
}

/*
** Create a codec block for pPager, or re-size an existing one.
**
** With pBlock==0, a new block is made with readKey and writeKey both set to
** key. With an existing pBlock, its scratch area is replaced for the new
** page size and its keys stay; key is then used only to ask the cipher for
** the size of an enciphered page. A pageSize of -1 means the pager's
** current page size.
**
** Returns the block, or NULL when memory runs out. A block created by this
** call is then freed (the key is not destroyed: the caller still owns it);
** an existing block stays with a NULL scratch area.
*/
static CodecBlock *codecCreateBlock(
  CodecKey key,          /* Key of a new block; size probe of a re-size */
  Pager *pPager,         /* The pager the block serves */
  int pageSize,          /* Page size, or -1 for the pager's */
  CodecBlock *pBlock     /* Block to re-size, or NULL to create one */
){
  CodecBlock *pNew = 0;
  if( pBlock==0 ){
    if( sqlite3_initialize()!=SQLITE_OK ) return 0;
    pNew = pBlock = (CodecBlock*)sqlite3Malloc(sizeof(CodecBlock));
    if( pBlock==0 ) return 0;
    memset(pBlock, 0, sizeof(CodecBlock));
    pBlock->readKey = key;
    pBlock->writeKey = key;
  }
  if( pageSize==-1 ) pageSize = pPager->pageSize;
  pBlock->pager = pPager;
  pBlock->pageSize = pageSize;
  pBlock->cipherSize = pageSize;
  if( pBlock->scratch ){
    sqlite3_free(pBlock->scratch);
    pBlock->scratch = 0;
  }
  /* A key that cannot answer leaves cipherSize at the page size. */
  codecEncryptedSize(key, &pBlock->cipherSize, 2*pBlock->cipherSize);
  pBlock->scratch = (u8*)sqlite3_malloc(pBlock->cipherSize + 16);
  if( pBlock->scratch==0 ){
    sqlite3_free(pNew);
    return 0;
  }
  return pBlock;
}

/*
** Copy the page into the block's scratch area and encipher the copy with
** key. Returns the copy, aData itself when key is 0 (the page is written
** plain), or NULL when the cipher fails, so that a page is never written
** in plain by mistake. aData stays as it was.
*/
static void *codecEncipherCopy(CodecBlock *p, CodecKey key, u8 *aData){
  u8 *aOut;
  if( key==0 ) return aData;
  aOut = &p->scratch[CODEC_SCRATCH_OFFSET];
  memcpy(aOut, aData, p->pageSize);
  if( !codecEncrypt(key, aOut, p->pageSize, p->cipherSize) ) return 0;
  return aOut;
}

/*
** The pager's xCodec callback.
**
** op 0, 2, 3: decipher the page in place (after a read from the database
** file, the WAL or a journal). The answer is only tested against NULL.
** op 6: encipher for the database file or the WAL, under writeKey.
** op 7: encipher a journal image, under readKey, so that journals hold
** pages under the key the database file is enciphered with.
** For op 6 and 7 the engine writes the page at the returned pointer and
** keeps its own buffer plain. A NULL answer becomes SQLITE_NOMEM.
*/
static void *codecTransformPage(void *pArg, void *pData, Pgno pgno, int op){
  CodecBlock *p = (CodecBlock*)pArg;
  u8 *aData = (u8*)pData;

  if( codecPage1Mode==CODEC_PAGE1_UNREAD ) codecReadPage1Mode();
  if( p==0 ) return pData;
  if( codecPage1Mode==CODEC_PAGE1_PLAIN && pgno==1
   && memcmp(aData, SQLITE_FILE_HEADER, 16)==0
  ){
    return pData;
  }
  if( p->scratch==0 ) return 0;

  switch( op ){
    case 0:
    case 2:
    case 3: {
      if( p->readKey==0 ) return pData;
      if( p->cipherSize==p->pageSize ){
        if( !codecDecrypt(p->readKey, aData, p->cipherSize) ) return 0;
      }else{
        /* The cipher asks for more bytes than the page: the page is
        ** deciphered in the scratch area, which has room for cipherSize
        ** bytes; what lies past the page there is not copied back. */
        u8 *aCopy = &p->scratch[CODEC_SCRATCH_OFFSET];
        memcpy(aCopy, aData, p->pageSize);
        if( !codecDecrypt(p->readKey, aCopy, p->cipherSize) ) return 0;
        memcpy(aData, aCopy, p->pageSize);
      }
      return pData;
    }
    case 6:
      return codecEncipherCopy(p, p->writeKey, aData);
    case 7:
      return codecEncipherCopy(p, p->readKey, aData);
    default:
      return pData;
  }
}

/*
** The pager's xCodecSizeChng callback: re-size the scratch area when the
** page size changes. The reserve-byte count is not used. A failed re-size
** leaves the block without a scratch area, and every later transform on it
** answers NULL (SQLITE_NOMEM) until another size change succeeds.
*/
static void codecSizeChange(void *pArg, int pageSize, int nReserve){
  CodecBlock *p = (CodecBlock*)pArg;
  UNUSED_PARAMETER(nReserve);
  if( p==0 || p->pageSize==pageSize ) return;
  codecCreateBlock(p->readKey, p->pager, pageSize, p);
}

/*
** The pager's xCodecFree callback: destroy the keys and free the block.
*/
static void codecFree(void *pArg){
  CodecBlock *p = (CodecBlock*)pArg;
  if( p==0 ) return;
  if( p->readKey ) codecDestroyKey(p->readKey);
  if( p->writeKey && p->writeKey!=p->readKey ) codecDestroyKey(p->writeKey);
  sqlite3_free(p->scratch);
  sqlite3_free(p);
}

/*
** The codec block of a pager, or NULL when the pager has no page callback.
*/
static CodecBlock *codecBlockOf(Pager *pPager){
  return pPager->xCodec ? (CodecBlock*)pPager->pCodec : 0;
}

/*
** The count of key bytes: a count of -1 with a key stands for the length of
** the zero-terminated text, so that an empty text is no key, as a count of
** 0 is.
*/
static int codecKeyLength(const void *pKey, int nKey){
  if( pKey && nKey==-1 ) return sqlite3Strlen30((const char*)pKey);
  return nKey;
}

/*
** Install pBlock on a pager without a page callback, keeping its page cache.
** sqlite3PagerSetCodec() would clear the cache of such a pager, which frees
** pages that an unfinished statement of the connection still holds (and
** zeroes page 1). The cached pages are plain under any codec, so they stay
** valid as they are.
*/
static void codecInstallKeepingCache(Pager *pPager, CodecBlock *pBlock){
  /* An in-memory pager may hold a block without a page callback. */
  if( pPager->xCodecFree ) pPager->xCodecFree(pPager->pCodec);
  pPager->xCodec = pPager->memDb ? 0 : codecTransformPage;
  pPager->xCodecSizeChng = codecSizeChange;
  pPager->xCodecFree = codecFree;
  pPager->pCodec = (void*)pBlock;
  setGetterMethod(pPager);
  pagerReportSize(pPager);
}

/*
** Install pBlock as the codec of pPager. A pager without a page callback
** has its page cache cleared, so that every page is read again through the
** codec; a pager that has a codec keeps its cache, as the engine's own
** setter does. An in-memory pager always keeps its cache: its pages are
** the database.
*/
static void codecInstall(Pager *pPager, CodecBlock *pBlock){
  if( pPager->memDb ){
    codecInstallKeepingCache(pPager, pBlock);
  }else{
    sqlite3PagerSetCodec(pPager, codecTransformPage, codecSizeChange,
                         codecFree, (void*)pBlock);
  }
}

/*
** Whether installing a codec on pPager would have to clear a page cache
** that a statement still holds pages of: the pager has no codec yet (so its
** cache would be cleared) and an unfinished statement of the connection is
** reading the database. Clearing the cache then would free pages in use.
*/
static int codecCacheInUse(Pager *pPager){
  return pPager->xCodecFree==0 && !pPager->memDb
      && sqlite3PcacheRefCount(pPager->pPCache)>0;
}

/*
** The index of the database named zDbName in the connection's list: 0 for
** NULL or "main", -1 when no such database is attached.
*/
static int codecDbIndex(sqlite3 *db, const char *zDbName){
  if( zDbName==0 ) return 0;
  return sqlite3FindDbName(db, zDbName);
}

/*
** Record on the connection that no cryptographic provider is available.
*/
static int codecNoProvider(sqlite3 *db){
  sqlite3ErrorWithMsg(db, SQLITE_ERROR, "Cryptographic provider not available");
  return SQLITE_ERROR;
}

/*
** Key the database at index nDb of the connection: install a codec block on
** its pager. The engine calls this for ATTACH, and sqlite3_key() and
** sqlite3_key_v2() for the key pragmas and the key parameters of URI file
** names.
**
** Without key bytes, the main database (index 0) is left as it is, and any
** other database takes a copy of the main database's key, or stays plain
** when the main database has none.
**
** A database without a codec whose pages an unfinished statement holds is
** not keyed (SQLITE_LOCKED): its page cache would have to go, and with it
** the pages the statement reads.
*/
int sqlite3CodecAttach(sqlite3 *db, int nDb, const void *zKey, int nKey){
  CodecKey key = 0;
  CodecBlock *pBlock;
  Pager *pPager;

  if( nDb<0 || nDb>=db->nDb || db->aDb[nDb].pBt==0 ) return SQLITE_ERROR;
  pPager = sqlite3BtreePager(db->aDb[nDb].pBt);
  nKey = codecKeyLength(zKey, nKey);
  if( zKey && nKey ){
    key = codecDeriveKey(zKey, nKey);
    if( key==CODEC_NO_PROVIDER ) return codecNoProvider(db);
  }else{
    CodecBlock *pMain;
    if( nDb==0 ) return SQLITE_OK;
    pMain = codecBlockOf(sqlite3BtreePager(db->aDb[0].pBt));
    if( pMain==0 || pMain->readKey==0 ) return SQLITE_OK;
    if( !codecDuplicateKey(pMain->readKey, &key) ) return SQLITE_ERROR;
  }
  if( key==0 ) return SQLITE_ERROR;
  if( codecCacheInUse(pPager) ){
    /* The connection stays as it was: the walk reads on, unkeyed. */
    codecDestroyKey(key);
    sqlite3ErrorWithMsg(db, SQLITE_LOCKED,
                        "cannot key a database while statements read it");
    return SQLITE_LOCKED;
  }

  pBlock = codecCreateBlock(key, pPager, -1, 0);
  if( pBlock==0 ){
    codecDestroyKey(key);
    return SQLITE_NOMEM;
  }
  codecInstall(pPager, pBlock);
  return SQLITE_OK;
}

/*
** The key query. Sets *pzKey to NULL and *pnKey to 1 when the main
** database has a codec, else to 0; the index is not used. ATTACH without a
** KEY clause reads this as "the main database is enciphered" and gives the
** new database a copy of its key; VACUUM then keeps the page size.
*/
void sqlite3CodecGetKey(sqlite3 *db, int nDb, void **pzKey, int *pnKey){
  UNUSED_PARAMETER(nDb);
  *pzKey = 0;
  *pnKey = codecBlockOf(sqlite3BtreePager(db->aDb[0].pBt))!=0 ? 1 : 0;
}

/*
** Key the main database of a connection.
*/
int sqlite3_key(sqlite3 *db, const void *pKey, int nKey){
  return sqlite3CodecAttach(db, 0, pKey, nKey);
}

/*
** Key the database named zDbName: NULL or "main" is the main database, any
** other name the attached database of that name (never the main database
** in its place). SQLITE_ERROR when no such database is attached.
*/
int sqlite3_key_v2(sqlite3 *db, const char *zDbName,
                   const void *pKey, int nKey){
  int iDb = codecDbIndex(db, zDbName);
  if( iDb<0 ) return SQLITE_ERROR;
  return sqlite3CodecAttach(db, iDb, pKey, nKey);
}

/*
** The journal of a re-key. A re-key must be undone whole when it fails and
** must leave no page under the former key on disk when it succeeds: a
** rollback journal on disk that is truncated at commit gives both, whatever
** mode the connection was set to. MEMORY and OFF keep no journal a failure
** could be rolled back from after an I/O error; PERSIST, and every mode
** under locking_mode=EXCLUSIVE, keep the journal's former pages on disk
** after the commit. So the re-key runs in TRUNCATE mode and gives the former
** mode back afterwards. The write-ahead log is left as it is (a failed write
** there is never committed).
**
** When a transaction of the caller has already changed pages, the mode in
** force cannot change: the re-key joins that transaction only where the
** mode gives the same guarantees (DELETE in normal locking, TRUNCATE).
** codecJournalChoosable() tells whether the mode is one to change (the
** rollback journal of a file, not TRUNCATE already); codecRekeyRefused()
** tells, before the re-key touches the transaction, whether it must be
** refused; codecRekeyJournal() switches the mode once the re-key's write
** transaction has begun (which opens the write-ahead log of a file that
** has one) and answers whether it did.
*/
static int codecJournalChoosable(Pager *pPager){
  return !pagerUseWal(pPager) && !pPager->memDb && !pPager->tempFile
      && sqlite3PagerGetJournalMode(pPager)!=PAGER_JOURNALMODE_TRUNCATE;
}
static int codecRekeyRefused(sqlite3 *db, Pager *pPager){
  if( !codecJournalChoosable(pPager) ) return 0;
  if( sqlite3PagerOkToChangeJournalMode(pPager) ) return 0;
  if( sqlite3PagerGetJournalMode(pPager)==PAGER_JOURNALMODE_DELETE
   && !pPager->exclusiveMode ){
    return 0;
  }
  sqlite3ErrorWithMsg(db, SQLITE_ERROR,
      "cannot re-key inside a transaction in this journal mode");
  return 1;
}
static int codecRekeyJournal(Pager *pPager){
  if( !codecJournalChoosable(pPager) ) return 0;
  if( !sqlite3PagerOkToChangeJournalMode(pPager) ) return 0;
  sqlite3PagerSetJournalMode(pPager, PAGER_JOURNALMODE_TRUNCATE);
  return 1;
}

/*
** Give the connection its journal mode back after a re-key that ran in
** TRUNCATE mode. A pager left in its error state still needs its journal
** to roll the file back, and leaving TRUNCATE may delete the journal: the
** mode stays TRUNCATE then.
*/
static void codecRestoreJournal(Pager *pPager, int eMode){
  if( pPager->errCode!=SQLITE_OK ) return;
  if( pPager->eState!=PAGER_OPEN && pPager->eState!=PAGER_READER ) return;
  if( sqlite3PagerGetJournalMode(pPager)!=PAGER_JOURNALMODE_TRUNCATE ) return;
  sqlite3PagerSetJournalMode(pPager, eMode);
}

/*
** Whether a commit whose first phase succeeded and whose second failed has
** taken effect all the same. Phase one has written every page to the file;
** phase two ends the journal. When the journal is already gone or empty
** (for example the truncation succeeded and the sync after it failed), no
** rollback can happen any more and the file stays as phase one wrote it.
*/
static int codecCommitTookEffect(Pager *pPager){
  int bExists = 1;
  if( isOpen(pPager->jfd) ){
    i64 size = 0;
    return sqlite3OsFileSize(pPager->jfd, &size)==SQLITE_OK && size==0;
  }
  if( sqlite3OsAccess(pPager->pVfs, pPager->zJournal, SQLITE_ACCESS_EXISTS,
                      &bExists)!=SQLITE_OK ){
    return 0;
  }
  return !bExists;
}

/*
** Re-encipher the database named zDbName (NULL or "main" for the main
** database) under new key bytes, or turn it plain when there are none.
**
** Every page is read under the block's readKey, journalled under readKey
** and, at commit, written under writeKey, all in one write transaction: a
** crash or a failure leaves a journal that restores the file under the old
** key. Success leaves both keys at the new one, failure both at the old
** one, and a database whose keys end at 0 has no codec. Outside WAL mode
** the transaction runs under a journal that is truncated at commit (see
** codecRekeyRefused()).
*/
int sqlite3_rekey_v2(sqlite3 *db, const char *zDbName,
                     const void *pKey, int nKey){
  int iDb = codecDbIndex(db, zDbName);
  Btree *pBt;
  Pager *pPager;
  CodecBlock *pBlock;
  CodecKey key = 0;
  int eFormerMode = PAGER_JOURNALMODE_DELETE;
  int bSwitched = 0;
  int bRefused = 0;
  int rc;

  if( iDb<0 || (pBt = db->aDb[iDb].pBt)==0 ) return SQLITE_ERROR;
  pPager = sqlite3BtreePager(pBt);
  pBlock = codecBlockOf(pPager);
  nKey = codecKeyLength(pKey, nKey);
  if( pKey && nKey ){
    key = codecDeriveKey(pKey, nKey);
    if( key==CODEC_NO_PROVIDER ) return codecNoProvider(db);
    if( key==0 ) return SQLITE_ERROR;
  }

  if( pBlock==0 ){
    if( key==0 ) return SQLITE_OK;
    pBlock = codecCreateBlock(key, pPager, -1, 0);
    if( pBlock==0 ){
      codecDestroyKey(key);
      return SQLITE_NOMEM;
    }
    pBlock->readKey = 0;    /* The file is plain now */
    codecInstallKeepingCache(pPager, pBlock);
  }else{
    pBlock->writeKey = key;
  }

  sqlite3_mutex_enter(db->mutex);
  if( codecRekeyRefused(db, pPager) ){
    /* Nothing is begun, so the caller's transaction stays as it was. */
    bRefused = 1;
    rc = SQLITE_ERROR;
  }else{
    rc = sqlite3BtreeBeginTrans(pBt, 1, 0);
  }
  if( rc==SQLITE_OK ){
    eFormerMode = sqlite3PagerGetJournalMode(pPager);
    bSwitched = codecRekeyJournal(pPager);
  }
  if( rc==SQLITE_OK ){
    int nPage;
    int iLockPage;
    Pgno pgno;
    sqlite3BtreeEnter(pBt);
    sqlite3PagerPagecount(pPager, &nPage);
    iLockPage = sqlite3PendingByte/pPager->pageSize + 1;
    for(pgno=1; rc==SQLITE_OK && pgno<=(Pgno)nPage; pgno++){
      DbPage *pPage;
      if( pgno==(Pgno)iLockPage ) continue;
      rc = sqlite3PagerGet(pPager, pgno, &pPage, 0);
      if( rc==SQLITE_OK ){
        rc = sqlite3PagerWrite(pPage);
        sqlite3PagerUnref(pPage);
      }
    }
    if( rc==SQLITE_OK ) rc = sqlite3BtreeCommitPhaseOne(pBt, 0);
    if( rc==SQLITE_OK ){
      rc = sqlite3BtreeCommitPhaseTwo(pBt, 0);
      if( rc!=SQLITE_OK && codecCommitTookEffect(pPager) ){
        /* The file is under the new key now: the keys must follow it. */
        sqlite3BtreeRollback(pBt, SQLITE_OK, 0);
        rc = SQLITE_OK;
      }
    }
    sqlite3BtreeLeave(pBt);
  }
  if( rc==SQLITE_OK ){
    if( pBlock->readKey ) codecDestroyKey(pBlock->readKey);
    pBlock->readKey = pBlock->writeKey;
    /* In WAL mode the former pages stay in the file until the log is
    ** checkpointed, and former frames in the log until it is reset: both
    ** are done now where no reader stands in the way (ChangeDbPass leaves
    ** WAL mode before it re-keys, so this serves the re-key pragma). */
    if( pagerUseWal(pPager) ){
      sqlite3BtreeCheckpoint(pBt, SQLITE_CHECKPOINT_TRUNCATE, 0, 0);
    }
  }else{
    if( !bRefused ) sqlite3BtreeRollback(pBt, SQLITE_OK, 0);
    if( pBlock->writeKey ) codecDestroyKey(pBlock->writeKey);
    pBlock->writeKey = pBlock->readKey;
  }
  if( bSwitched ) codecRestoreJournal(pPager, eFormerMode);
  if( pBlock->readKey==0 && pBlock->writeKey==0 ){
    sqlite3PagerSetCodec(pPager, 0, 0, 0, 0);
  }
  sqlite3_mutex_leave(db->mutex);
  return rc;
}

/*
** Re-key the main database of a connection.
*/
int sqlite3_rekey(sqlite3 *db, const void *pKey, int nKey){
  return sqlite3_rekey_v2(db, 0, pKey, nKey);
}

/*
** The activation entry of other codecs: this codec needs none.
*/
void sqlite3_activate_see(const char *zPassPhrase){
  UNUSED_PARAMETER(zPassPhrase);
}
