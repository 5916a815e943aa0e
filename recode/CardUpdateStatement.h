// The statement that renumbers one card, prepared once for the walk and run
// for each card with its numbers as parameters.
#pragma once

class TStringList;

// The parameters' names: the card's new number, and its number now.
inline constexpr char kNewCardNumParam[] = "NEW_CARD_NUM";
inline constexpr char kOldCardNumParam[] = "OLD_CARD_NUM";

// "UPDATE CARDS", "  SET CARD_NUM = :NEW_CARD_NUM", "  WHERE CARD_NUM = :OLD_CARD_NUM".
void SetCardUpdateStatement(TStringList& sql);

// The same update as a block that runs it in a transaction of its own,
// committed when the block ends and rolled back alone when it fails, and
// answers with the rows it changed: one call to the server per card. Its
// text goes as written (its own variables are written with a colon), with
// the two numbers as its first and second question marks.
inline constexpr char kBlockNewCardNumParam[] = "1";
inline constexpr char kBlockOldCardNumParam[] = "2";
inline constexpr char kBlockChangedField[] = "CHANGED";
void SetCardBlockStatement(TStringList& sql);

// A row when the database has an active trigger on a transaction's start,
// commit or rollback (the database triggers' types 8194, 8195 and 8196).
void SetTransactionTriggersQuery(TStringList& sql);
