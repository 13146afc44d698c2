// SPDX-License-Identifier: GPL-3.0-or-later
#include "XmlParsers.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <pugixml.hpp>

long long CountTagsWithToolkit(QByteArrayView xml) {
    // Through a device, as the board reads a list with it.
    QByteArray bytes = QByteArray::fromRawData(xml.data(), xml.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    reader.setNamespaceProcessing(true);
    long long tags = 0;
    while (!reader.atEnd())
        tags += reader.readNext() == QXmlStreamReader::StartElement;
    return reader.hasError() ? -1 : tags;
}

// A SAX2 handler that counts start tags into the context's number and does nothing else.
xmlSAXHandler TagCountingHandler() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* count, const xmlChar*, const xmlChar*, const xmlChar*, int,
                            const xmlChar**, int, int,
                            const xmlChar**) { ++*static_cast<long long*>(count); };
    sax.characters = [](void*, const xmlChar*, int) {};
    sax.serror = [](void*, xmlErrorPtr) {};
    return sax;
}

long long CountTagsWithLibxml(QByteArrayView xml) {
    xmlSAXHandler sax = TagCountingHandler();
    long long tags = 0;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, &tags, nullptr, 0, nullptr);
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    constexpr qsizetype Block = 64 * 1024;
    bool ok = true;
    for (qsizetype at = 0; ok && at < xml.size(); at += Block) {
        const qsizetype size = std::min(Block, xml.size() - at);
        ok = xmlParseChunk(context, xml.data() + at, int(size), at + size == xml.size()) == 0;
    }
    ok = ok && context->wellFormed;
    xmlFreeParserCtxt(context);
    return ok ? tags : -1;
}

long long CountTagsWithLibxmlFromMemory(QByteArrayView xml) {
    xmlSAXHandler sax = TagCountingHandler();
    long long tags = 0;
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(xml.data(), int(xml.size()));
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    xmlSAXHandler* own = context->sax;
    context->sax = &sax;
    context->userData = &tags;
    xmlParseDocument(context);
    const bool ok = context->wellFormed;
    context->sax = own;
    xmlFreeParserCtxt(context);
    return ok ? tags : -1;
}

long long CountTagsWithPugixml(QByteArrayView xml) {
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), size_t(xml.size())))
        return -1;
    long long tags = 0;
    struct Counter : pugi::xml_tree_walker {
        long long* tags;
        bool for_each(pugi::xml_node& node) override {
            *tags += node.type() == pugi::node_element;
            return true;
        }
    } counter;
    counter.tags = &tags;
    document.traverse(counter);
    return tags;
}

long long CountTagsWithExpat(QByteArrayView xml) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    long long tags = 0;
    XML_SetUserData(parser, &tags);
    XML_SetElementHandler(
        parser,
        [](void* count, const XML_Char*, const XML_Char**) { ++*static_cast<long long*>(count); },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    const bool ok = XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok ? tags : -1;
}
